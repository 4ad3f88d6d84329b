#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

using namespace ui;

namespace {

class TextViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        text = std::make_shared<TextView>(Rect{20, 100, 300, 80});
        text->setFont(Font::systemFont(16));
        text->setTintColor(Color::hex(0xFF0000));
        window->addSubview(text);
    }
    // Caret-coloured pixels in the drawn text view.
    int caretPixels()
    {
        auto img = text->snapshot(2);
        int n = 0;
        for (int x = 0; x < img->pixelWidth(); ++x)
            for (int y = 0; y < img->pixelHeight(); ++y) {
                const Color c = img->pixel(x, y);
                n += c.a > 0.5 && c.r > 0.8 && c.g < 0.3 && c.b < 0.3;
            }
        return n;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<TextView> text;
    lmtest::UIDriver ui;
};

} // namespace

// Lines typed past the bottom of the box scroll up so the caret's line shows; a drag reaches the
// lines above and leaves the loop at rest; a drag does not take the focus, a tap does.
TEST_F(TextViewTest, LinesPastTheBoxScrollToTheCaretAndADragReachesTheTop)
{
    ASSERT_TRUE(ui.typeText(text, "第1行"));
    EXPECT_EQ(text->contentOffset().y, 0);
    for (int line = 2; line <= 8; ++line) {
        ASSERT_TRUE(ui.pressReturn());
        ASSERT_TRUE(ui.typeText("第" + std::to_string(line) + "行"));
    }
    ui.playFramesUntilIdle();
    EXPECT_GT(text->contentSize().height, text->bounds().height());
    EXPECT_GT(text->contentOffset().y, 0);
    EXPECT_EQ(text->contentOffset().y, text->maxContentOffset().y) << "the last line shows";
    EXPECT_GT(caretPixels(), 0) << "the caret is in view";
    // A new line scrolls on at once.
    const double before = text->contentOffset().y;
    ASSERT_TRUE(ui.pressReturn());
    EXPECT_GT(text->contentOffset().y, before);
    EXPECT_GT(caretPixels(), 0);

    window->endEditing(true);
    const Point centre = text->convertPoint(text->bounds().center(), nullptr);
    ASSERT_TRUE(ui.drag({centre.x, centre.y - 30}, {centre.x, centre.y + 300}));
    ASSERT_TRUE(ui.playFramesUntilIdle());
    advance(2);
    EXPECT_EQ(text->contentOffset().y, 0) << "the first lines again";
    EXPECT_FALSE(text->isFirstResponder()) << "a drag is not a tap";
    EXPECT_EQ(loop().currentMode(), core::Mode::Default);
    ASSERT_TRUE(ui.tap(text));
    EXPECT_TRUE(text->isFirstResponder());
}
