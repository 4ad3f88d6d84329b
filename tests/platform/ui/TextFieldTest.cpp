#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

using namespace ui;

namespace {

const Color kTint = Color::hex(0xFF0000);

// Pixels of the caret's colour inside a rectangle of a picture at scale 2 (rect in points).
int tintPixels(const Image& img, const Rect& rect)
{
    int n = 0;
    for (int x = int(rect.minX() * 2); x < int(rect.maxX() * 2); ++x)
        for (int y = int(rect.minY() * 2); y < int(rect.maxY() * 2); ++y) {
            const Color c = img.pixel(x, y);
            n += c.a > 0.5 && c.r > 0.8 && c.g < 0.3 && c.b < 0.3;
        }
    return n;
}

bool samePixels(const Image& a, const Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    for (int x = 0; x < a.pixelWidth(); ++x)
        for (int y = 0; y < a.pixelHeight(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

class TextFieldTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setTintColor(kTint);
        window->addSubview(field);
    }
    std::shared_ptr<Image> shot() { return field->snapshot(2); }

    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    lmtest::UIDriver ui;
};

} // namespace

// Text typed past the field's width scrolls sideways: each key typed shows on the drawn field,
// with the caret after it at the right of the text box.
TEST_F(TextFieldTest, TextWiderThanTheFieldKeepsItsEndAndTheCaretInView)
{
    const std::string longName = "一位名字很长很长很长很长的学员";
    ASSERT_TRUE(ui.typeText(field, longName));
    ASSERT_GT(field->sizeThatFits({}).width, field->bounds().width()) << "the text must not fit";
    const Rect box = field->editingRectForBounds(field->bounds());
    const Rect end{box.maxX() - 4, box.minY(), 4, box.height()};
    for (const char* key : {"A", "W", "1"}) {
        SCOPED_TRACE(key);
        const auto before = shot();
        ASSERT_TRUE(ui.typeText(key));
        EXPECT_FALSE(samePixels(*before, *shot())) << "the key typed is not drawn";
        EXPECT_GT(tintPixels(*shot(), end), 0) << "no caret at the end of the text box";
    }

    // A short text: the caret right after it.
    field->setText("");
    ASSERT_TRUE(ui.typeText("ab"));
    const double after = box.minX() + field->sizeThatFits({}).width - (field->bounds().width() - box.width());
    EXPECT_GT(tintPixels(*shot(), {after - 2, box.minY(), 6, box.height()}), 0);
    EXPECT_EQ(tintPixels(*shot(), {after + 8, box.minY(), box.maxX() - after - 8, box.height()}), 0);
}

// A field whose own text box reaches under its clear button (inset the same on both sides, as the
// nickname field's is) still keeps the end of what is typed and the caret left of the button.
TEST_F(TextFieldTest, TheCaretStaysClearOfTheClearButton)
{
    struct Inset : TextField {
        using TextField::TextField;
        Rect textRectForBounds(const Rect& b) const override { return {b.x() + 18, b.y(), b.width() - 36, b.height()}; }
        Rect editingRectForBounds(const Rect& b) const override { return textRectForBounds(b); }
    };
    auto inset = std::make_shared<Inset>(Rect{20, 160, 300, 48});
    inset->setTintColor(kTint);
    inset->setClearButtonMode(TextFieldViewMode::WhileEditing);
    window->addSubview(inset);
    ASSERT_TRUE(ui.typeText(inset, "TheVeryLongNicknameOfALearnerWhoTypesALot2026"));
    const Rect button = inset->clearButtonRectForBounds(inset->bounds());
    const Rect box = inset->editingRectForBounds(inset->bounds());
    ASSERT_GT(box.maxX(), button.minX()) << "the text box must reach under the button";
    const auto drawn = inset->snapshot(2);
    EXPECT_GT(tintPixels(*drawn, {button.minX() - 8, box.minY(), 8, box.height()}), 0) << "no caret left of the button";
    EXPECT_EQ(tintPixels(*drawn, {button.minX(), box.minY(), inset->bounds().maxX() - button.minX(), box.height()}), 0);
}

// The caret blinks on the default-mode clock, half a second on and off, shows again with each
// key, and goes with the focus; an empty field shows it at the start.
TEST_F(TextFieldTest, TheCaretBlinksShowsOnEachKeyAndGoesWithTheFocus)
{
    const Rect box = field->editingRectForBounds(field->bounds());
    auto caret = [&] { return tintPixels(*shot(), box) > 0; };
    ASSERT_TRUE(ui.tap(field));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(caret()) << "at the start of an empty field";
    EXPECT_GT(tintPixels(*shot(), {box.minX(), box.minY(), 4, box.height()}), 0);
    advance(0.5);
    EXPECT_FALSE(caret());
    advance(0.5);
    EXPECT_TRUE(caret());
    advance(0.5);
    ASSERT_TRUE(ui.typeText("x"));
    EXPECT_TRUE(caret()) << "a key shows it at once";
    advance(0.4);
    EXPECT_TRUE(caret());
    window->endEditing(true);
    EXPECT_FALSE(caret());
    advance(2);
    EXPECT_FALSE(caret());
    EXPECT_EQ(loop().pendingTimerCount(), 0u) << "no blink left running";
}
