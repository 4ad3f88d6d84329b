#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

using namespace ui;

namespace {

class ControlTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(ControlTest, ButtonShowsTheLookOfEachStateWithFallbacks)
{
    auto normalImg = Image::filled(Color::red(), {10, 10});
    auto selectedImg = Image::filled(Color::blue(), {12, 12});
    auto b = Button::make();
    b->setTitle("开始", ControlState::Normal);
    b->setTitle("暂停", ControlState::Selected);
    b->setTitleColor(Color::hex(0x09BC64), ControlState::Normal);
    b->setTitleColor(Color::hex(0x222222), ControlState::Highlighted);
    b->setImage(normalImg, ControlState::Normal);
    b->setImage(selectedImg, ControlState::Selected);

    struct Case {
        bool selected, highlighted, enabled;
        std::string title;
        uint32_t color;
        std::shared_ptr<Image> image;
    } cases[] = {
        {false, false, true, "开始", 0x09BC64, normalImg},
        {false, true, true, "开始", 0x222222, normalImg},
        {true, false, true, "暂停", 0x09BC64, selectedImg},
        {true, true, true, "暂停", 0x09BC64, selectedImg}, // selected+highlighted falls back to selected
        {false, false, false, "开始", 0x09BC64, normalImg}, // disabled falls back to normal
    };
    for (const auto& c : cases) {
        b->setSelected(c.selected);
        b->setEnabled(c.enabled);
        b->setHighlighted(c.highlighted);
        EXPECT_EQ(b->titleLabel()->text(), c.title);
        EXPECT_EQ(b->titleLabel()->textColor().rgbHex(), c.color) << c.title << c.selected << c.highlighted;
        EXPECT_EQ(b->imageView()->image(), c.image);
    }

    // Fitting: image beside title, insets around; the image sits left of the title, centred.
    b->setSelected(false);
    b->setEnabled(true);
    b->setContentEdgeInsets({5, 8, 5, 8});
    b->sizeToFit();
    const Size title = b->titleLabel()->sizeThatFits({kUnlimited, kUnlimited});
    EXPECT_DOUBLE_EQ(b->bounds().width(), 10 + title.width + 16);
    b->setFrame({0, 0, 200, 40});
    b->layoutIfNeeded();
    const double start = (200 - 10 - title.width) / 2;
    EXPECT_DOUBLE_EQ(b->imageView()->frame().x(), start);
    EXPECT_DOUBLE_EQ(b->titleLabel()->frame().x(), start + 10);
    b->setImageEdgeInsets({0, 0, 0, 20}); // centred content moves by half the difference
    b->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(b->imageView()->frame().x(), start - 10);
}

TEST_F(ControlTest, TouchUpInsideOnlyWhenTheTouchEndsInside)
{
    auto b = Button::make();
    b->setFrame({100, 100, 80, 40});
    window->addSubview(b);
    std::vector<std::string> events;
    b->addAction(ControlEvent::TouchDown, [&](Control& c) { events.push_back(c.isHighlighted() ? "down+hl" : "down"); });
    const int token = b->addAction(ControlEvent::TouchUpInside, [&](Control&) { events.push_back("upInside"); });
    b->addAction(ControlEvent::TouchUpOutside, [&](Control&) { events.push_back("upOutside"); });
    b->addAction(ControlEvent::TouchDragExit, [&](Control&) { events.push_back("exit"); });

    window->tap({140, 120});
    EXPECT_EQ(events, (std::vector<std::string>{"down+hl", "upInside"}));
    EXPECT_FALSE(b->isHighlighted());

    events.clear();
    window->sendTouch(TouchPhase::Began, {140, 120});
    window->sendTouch(TouchPhase::Moved, {300, 120});
    EXPECT_FALSE(b->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {300, 120});
    EXPECT_EQ(events, (std::vector<std::string>{"down+hl", "exit", "upOutside"}));

    // Removing by token; a disabled button takes no touch at all.
    events.clear();
    b->removeAction(token);
    window->tap({140, 120});
    EXPECT_EQ(events, (std::vector<std::string>{"down+hl"}));
    events.clear();
    b->setEnabled(false);
    window->tap({140, 120});
    EXPECT_TRUE(events.empty());

    // Actions can be sent programmatically, and an action may drop the last reference.
    b->setEnabled(true);
    std::weak_ptr<Button> weak = b;
    b->addAction(ControlEvent::TouchUpInside, [&](Control& c) {
        c.removeFromSuperview();
        b.reset();
    });
    b->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_TRUE(weak.expired());
}

// A form ends editing on a tap of its background; a tap on a button, a text field or a text
// view inside it still goes to that view.
TEST_F(ControlTest, ATapRecognizerOnTheParentDoesNotTakeTheTapOfAControlOrTextInput)
{
    auto panel = std::make_shared<View>(Rect{0, 0, 375, 300});
    window->addSubview(panel);
    int taps = 0, ups = 0;
    panel->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) {
        ++taps;
        panel->endEditing(true);
    }));
    auto b = Button::make();
    b->setFrame({10, 10, 50, 50});
    panel->addSubview(b);
    b->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++ups; });
    auto field = std::make_shared<TextField>(Rect{10, 80, 200, 30});
    auto box = std::make_shared<TextView>(Rect{10, 130, 300, 100});
    panel->addSubview(field);
    panel->addSubview(box);

    window->tap({30, 30});
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(taps, 0);
    for (const auto& input : std::vector<std::shared_ptr<View>>{field, box, field}) {
        window->tap(input->convertPoint(input->bounds().center(), nullptr));
        EXPECT_TRUE(input->isFirstResponder());
        EXPECT_TRUE(Keyboard::shared().isVisible());
    }
    EXPECT_EQ(taps, 0);
    window->tap({350, 250});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// While an input has the focus the keyboard's area is a drawn panel of keys over the screens,
// never an empty hole, and its keys type; with no height (a physical keyboard) nothing is drawn.
TEST_F(ControlTest, TheKeyboardIsDrawnAsAPanelWhoseKeysType)
{
    auto screen = std::make_shared<View>(window->bounds());
    screen->setBackgroundColor(Color::white());
    window->addSubview(screen);
    auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
    screen->addSubview(field);
    // As the live screen does: the screen moves up by the keyboard's height, clearing the bottom.
    auto observation = core::NotificationCenter::defaultCenter().addObserver(KeyboardWillShowNotification, nullptr, [&](const core::Notification&) {
        screen->setFrame(window->bounds().offsetBy(0, -Keyboard::shared().height()));
    });
    field->addAction(ControlEvent::EditingDidEndOnExit, [&](Control&) { field->resignFirstResponder(); });
    window->tap({100, 115});
    ASSERT_TRUE(field->isFirstResponder());
    window->updateIfNeeded();
    auto img = window->snapshot(1);
    ASSERT_TRUE(img);
    const Rect keys = Keyboard::shared().frame();
    int undrawn = 0, dark = 0;
    for (int y = int(keys.minY()); y < int(keys.maxY()); y += 3)
        for (int x = 0; x < int(keys.width()); x += 3) {
            undrawn += img->pixel(x, y).a < 0.99;
            dark += img->pixel(x, y).rgbHex() == 0;
        }
    EXPECT_EQ(undrawn, 0);
    EXPECT_LT(dark, 200) << "key caps on a light panel, not a black block";

    // The first key of the top row, once the keys have been seen, then return, which ends the
    // field's editing.
    advance(1);
    window->tap({keys.minX() + 6 + 10, keys.minY() + 20});
    EXPECT_EQ(field->text(), "q");
    window->tap({keys.maxX() - 20, keys.maxY() - 20});
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(window->subviews().size(), 1u) << "the panel leaves with the keyboard";

    Keyboard::shared().setHeight(0);
    field->becomeFirstResponder();
    EXPECT_EQ(window->subviews().size(), 1u);
}

// A number field's keyboard is a pad of digits, as on a phone, and its keys type, also when
// the focus moves to it from a letter field with the keyboard up.
TEST_F(ControlTest, NumberFieldsGetAPadOfDigitsWhoseKeysType)
{
    lmtest::UIDriver ui(window);
    auto letters = std::make_shared<TextField>(Rect{20, 40, 200, 30});
    window->addSubview(letters);
    struct Pad {
        KeyboardType type;
        std::string extraKey; // the key left of 0
    };
    const std::vector<Pad> pads = {{KeyboardType::NumberPad, ""}, {KeyboardType::DecimalPad, "."}, {KeyboardType::PhonePad, "+"}};
    for (const auto& [type, extraKey] : pads) {
        SCOPED_TRACE(extraKey);
        auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
        field->setKeyboardType(type);
        window->addSubview(field);
        ASSERT_TRUE(ui.tap(letters));
        ASSERT_TRUE(ui.findText("q"));
        ASSERT_TRUE(ui.tap(field));
        EXPECT_FALSE(ui.findText("q")) << "no letters on a pad";
        // Three columns a third of the width each, 1 2 3 on top and 0 under 8.
        auto one = ui.findText("1"), three = ui.findText("3"), eight = ui.findText("8"), zero = ui.findText("0");
        ASSERT_TRUE(one && three && eight && zero);
        const Rect keys = Keyboard::shared().frame();
        const auto at = [](const std::shared_ptr<View>& v) { return v->convertRect(v->bounds(), nullptr); };
        EXPECT_GT(at(one).width(), keys.width() / 3 - 10);
        EXPECT_TRUE(keys.contains(at(one).origin));
        EXPECT_LT(at(one).maxX(), at(three).minX());
        EXPECT_EQ(at(zero).midX(), at(eight).midX());
        EXPECT_GT(at(zero).minY(), at(eight).maxY());
        EXPECT_EQ(ui.findText("+") != nullptr, extraKey == "+");
        // By where the keys sit, not by their captions: rows 1 2 3, 4 5 6, 7 8 9 from the top.
        const std::array<std::string, 3> rows = {"123", "456", "789"};
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < 3; ++c) {
                auto key = ui.findText(rows[r].substr(c, 1));
                ASSERT_TRUE(key) << rows[r][c];
                EXPECT_NEAR(at(key).midY(), at(ui.findText(rows[r].substr(0, 1))).midY(), 1) << rows[r][c];
                EXPECT_NEAR(at(key).midX(), at(ui.findText(rows[0].substr(c, 1))).midX(), 1) << rows[r][c];
                if (r > 0) {
                    EXPECT_GT(at(key).minY(), at(ui.findText(rows[r - 1].substr(c, 1))).maxY()) << rows[r][c];
                }
            }
        // The key at the pad's top left types a 1.
        double top = keys.maxY();
        for (const auto& d : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
            top = std::min(top, at(ui.findText(d)).midY());
        ASSERT_TRUE(ui.tapAt({keys.minX() + keys.width() / 6, top}));
        EXPECT_EQ(field->text(), "1");
        field->setText("");

        std::string typed;
        for (const std::string key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) {
            ASSERT_TRUE(ui.tapText(key)) << key;
            typed += key;
        }
        if (!extraKey.empty()) {
            ASSERT_TRUE(ui.tapText(extraKey));
            typed += extraKey;
        }
        EXPECT_EQ(field->text(), typed);
        ASSERT_TRUE(ui.tapText("\u232B"));
        typed.pop_back();
        EXPECT_EQ(field->text(), typed);
        field->removeFromSuperview();
    }
}

// The return key names what the focused input's return does, as a phone in a Chinese locale
// shows it, and a tap on it is that input's return.
TEST_F(ControlTest, TheReturnKeyIsNamedByTheFocusedInput)
{
    lmtest::UIDriver ui(window);
    const std::vector<std::pair<ReturnKeyType, std::string>> cases = {
        {ReturnKeyType::Default, "\u23CE"}, {ReturnKeyType::Send, "发送"}, {ReturnKeyType::Go, "前往"},
        {ReturnKeyType::Search, "搜索"}, {ReturnKeyType::Done, "完成"}, {ReturnKeyType::Next, "下一项"}};
    for (const auto& [type, title] : cases) {
        SCOPED_TRACE(title);
        auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
        field->setReturnKeyType(type);
        window->addSubview(field);
        int returns = 0;
        field->addAction(ControlEvent::EditingDidEndOnExit, [&](Control&) { ++returns; });
        ASSERT_TRUE(ui.tap(field));
        auto key = ui.findText(title);
        ASSERT_TRUE(key);
        const Rect box = key->convertRect(key->bounds(), nullptr);
        EXPECT_EQ(Keyboard::shared().frame().intersection(box), box) << "on the keyboard";
        EXPECT_GT(box.midX(), 375 * 0.75) << "at the right of the bottom row";
        // The title is drawn: its caption's pixels differ from the cap around it.
        window->updateIfNeeded();
        auto img = window->snapshot(1);
        ASSERT_TRUE(img);
        const uint32_t cap = img->pixel(int(box.minX()) + 2, int(box.minY()) + 2).rgbHex();
        int ink = 0;
        for (int y = int(box.minY()); y < int(box.maxY()); ++y)
            for (int x = int(box.minX()); x < int(box.maxX()); ++x)
                ink += img->pixel(x, y).rgbHex() != cap;
        EXPECT_GT(ink, 20);
        ASSERT_TRUE(ui.tap(key));
        EXPECT_EQ(returns, 1);
        field->removeFromSuperview();
    }
}

TEST_F(ControlTest, SwitchSliderAndPageControlReportValueChanges)
{
    auto sw = std::make_shared<Switch>(Rect{10, 10, 0, 0});
    auto slider = std::make_shared<Slider>(Rect{10, 100, 228, 31});
    auto pages = std::make_shared<PageControl>(Rect{0, 200, 375, 37});
    for (auto v : std::vector<std::shared_ptr<View>>{sw, slider, pages})
        window->addSubview(v);
    std::vector<double> values;
    sw->addAction(ControlEvent::ValueChanged, [&](Control&) { values.push_back(sw->isOn()); });
    window->tap({30, 25});
    EXPECT_EQ(values, (std::vector<double>{1}));
    sw->setOn(false);
    EXPECT_EQ(values.size(), 1u); // programmatic changes send nothing

    values.clear();
    slider->setMaximumValue(100);
    slider->addAction(ControlEvent::ValueChanged, [&](Control&) { values.push_back(slider->value()); });
    // Thumb 28 wide at value 0: centre x = 10 + 14; dragging to the far end gives the maximum.
    window->drag({24, 115}, {400, 115}, 4);
    ASSERT_FALSE(values.empty());
    EXPECT_DOUBLE_EQ(values.back(), 100);
    const size_t seen = values.size();
    window->drag({60, 115}, {10, 115}); // a drag that starts off the thumb moves nothing
    EXPECT_EQ(values.size(), seen);

    pages->setNumberOfPages(5);
    pages->setCurrentPage(2);
    int changes = 0;
    pages->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
    window->tap({300, 218});
    EXPECT_EQ(pages->currentPage(), 3);
    window->tap({20, 218});
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(pages->sizeForNumberOfPages(5), (Size{5 * 7 + 4 * 9, 37}));
}

namespace {
struct FieldDelegate : TextFieldDelegate {
    std::vector<std::string> log;
    bool allowDigitsOnly = false;
    bool textFieldShouldChangeCharacters(TextField&, Range r, const std::string& s) override
    {
        log.push_back("change@" + std::to_string(r.location) + ":" + s);
        return !allowDigitsOnly || s.find_first_not_of("0123456789") == std::string::npos;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("begin"); }
    void textFieldDidEndEditing(TextField&) override { log.push_back("end"); }
    bool textFieldShouldReturn(TextField& f) override
    {
        log.push_back("return");
        f.resignFirstResponder();
        return true;
    }
};

struct InsetField : TextField {
    using TextField::TextField;
    Rect textRectForBounds(const Rect& b) const override { return {b.x() + 7, b.y(), b.width() - 14, b.height()}; }
};
} // namespace

TEST_F(ControlTest, TextFieldEditsThroughItsDelegateAndMovesTheKeyboard)
{
    auto field = std::make_shared<InsetField>(Rect{20, 300, 200, 30});
    auto other = std::make_shared<TextField>(Rect{20, 400, 200, 30});
    window->addSubview(field);
    window->addSubview(other);
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    field->setPlaceholder("参与互动");
    field->setReturnKeyType(ReturnKeyType::Send);
    std::vector<std::string> notices;
    auto observation = core::NotificationCenter::defaultCenter().addObserver("", &Keyboard::shared(), [&](const core::Notification& n) {
        notices.push_back(n.name);
        auto end = core::at(n.userInfo, KeyboardFrameEndUserInfoKey).object<Rect>();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->height(), 216);
    });
    int changed = 0;
    field->addAction(ControlEvent::EditingChanged, [&](Control&) { ++changed; });

    EXPECT_FALSE(field->insertText("x")); // not editing yet
    window->tap({100, 315});
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 667 - 216, 375, 216}));
    EXPECT_EQ(notices, (std::vector<std::string>{KeyboardWillShowNotification, KeyboardDidShowNotification}));

    EXPECT_TRUE(field->insertText("你好"));
    EXPECT_TRUE(field->deleteBackward()); // one whole character, not one byte
    EXPECT_EQ(field->text(), "你");
    delegate->allowDigitsOnly = true;
    EXPECT_FALSE(field->insertText("a"));
    EXPECT_EQ(field->text(), "你");
    EXPECT_EQ(changed, 2);

    // Focus moves to another field without the keyboard going down.
    other->becomeFirstResponder();
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_FALSE(field->isEditing());
    field->becomeFirstResponder();
    EXPECT_TRUE(field->pressReturn());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(notices.back(), KeyboardDidHideNotification);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"begin", "change@0:你好", "change@3:", "change@3:a", "end", "begin",
                                                       "return", "end"}));
    EXPECT_EQ(field->textRectForBounds(field->bounds()), (Rect{7, 0, 186, 30}));

    // Secure entry draws one bullet per character; the PNG shows something dark in the text box.
    field->setSecureTextEntry(true);
    field->setText("密码12");
    auto img = field->snapshot(1);
    bool dark = false;
    for (int x = 7; x < 100 && !dark; ++x)
        dark = img->pixel(x, 15).a > 0.5;
    EXPECT_TRUE(dark);
}
