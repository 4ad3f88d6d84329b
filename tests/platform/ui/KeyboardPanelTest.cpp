/*
 * Drives the on-screen keyboard panel through a UIDriver by tapping key caps. After each tap it
 * checks which caps are up and what text lands in the focused TextField. The fixture makes the
 * window key and visible before the driver is built on it. field() adds a text field of a given
 * keyboard type, up() asks whether a cap can be found, and shoot() saves the driver's screen as a
 * PNG. The first test types whole strings for each keyboard type; the second walks shift, the
 * layer keys and focus changes one tap at a time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/KeyTaps.h"
#include "testing/UIDriver.h"

using namespace ui;

namespace {

class KeyboardPanelTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        // The driver is emplaced only here, after the window exists and is visible, because it is
        // constructed from that window.
        ui.emplace(window);
    }
    std::shared_ptr<TextField> field(KeyboardType type, double y = 100)
    {
        auto f = std::make_shared<TextField>(Rect{20, y, 300, 30});
        f->setKeyboardType(type);
        window->addSubview(f);
        return f;
    }
    // True only while keyCap finds a key with exactly this cap, so it tells which layer and shift
    // state the panel is in.
    bool up(const std::string& cap) const { return lmtest::keyCap(*ui, cap) != nullptr; }
    void shoot(const std::string& name) const
    {
        // Screenshots go to the LM_SCREENSHOTS directory when it is set, otherwise to home(); a
        // failed write fails the test.
        const char* dir = std::getenv("LM_SCREENSHOTS");
        EXPECT_TRUE(ui->writePNG(std::filesystem::path(dir ? dir : home().string()) / ("keyboard-" + name + ".png")));
    }

    std::shared_ptr<Window> window;
    std::optional<lmtest::UIDriver> ui;
};

} // namespace

// With the drawn keys alone every character a person types into a mail, password or address
// field is reachable: capitals behind shift, digits and punctuation behind "123", the rarer
// symbols behind "#+=".
TEST_F(KeyboardPanelTest, EveryCharacterOfTheTextLayersIsTypedByTaps)
{
    struct Case {
        const char* name;
        KeyboardType type;
        std::string text;
    };
    const Case cases[] = {
        {"capitals and a space", KeyboardType::Default, "Hello World"},
        {"digits and punctuation", KeyboardType::Default, "demo1234-/:;()$&@\".,?!'"},
        {"symbols", KeyboardType::ASCIICapable, "[]{}#%^*+=_\\|~<>€£¥•"},
        {"mail", KeyboardType::EmailAddress, "Demo@kelvora.com"},
        {"web address", KeyboardType::URL, "kelvora.com/a1"},
        {"numbers first", KeyboardType::NumbersAndPunctuation, "12:30 pm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = field(c.type);
        ASSERT_TRUE(ui->tap(f));
        // On failure the panel's view tree is dumped, to show which caps were up.
        ASSERT_TRUE(lmtest::tapKeys(*ui, c.text)) << ui->dumpTree(ui->find<KeyboardPanel>());
        EXPECT_EQ(f->text(), c.text);
        // Resigning and removing the field lets the next case start on its own type's first layer.
        f->resignFirstResponder();
        f->removeFromSuperview();
    }
}

// Shift makes one capital, then the letters are small again; a layer lasts until another is
// chosen or the focus moves, which starts the next input on its type's first layer. Mail and web
// address fields keep their address keys beside the space bar on every layer.
TEST_F(KeyboardPanelTest, ShiftAndLayersLastAsLongAsOnAPhone)
{
    auto mail = field(KeyboardType::EmailAddress, 40);
    auto plain = field(KeyboardType::Default, 100);
    auto numbers = field(KeyboardType::NumbersAndPunctuation, 160);
    ASSERT_TRUE(ui->tap(plain));
    // A plain field starts on the letter layer, with the 123 cap and the shift cap up.
    EXPECT_TRUE(up("q") && up("123") && up("\u21E7"));
    EXPECT_FALSE(up("@") || up(".")) << "no address keys on a plain field";
    shoot("letters");
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "\u21E7")));
    EXPECT_TRUE(up("Q") && !up("q"));
    shoot("shift");
    // After shift the caps are capitals, so D is typed upper-case. The next letter, o, is small
    // again, which gives Do.
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "D")));
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "o")));
    EXPECT_EQ(plain->text(), "Do");

    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "123")));
    shoot("123");
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "4")));
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "2")));
    // After 4 and 2 the text is Do42 and the digit layer is still up.
    EXPECT_TRUE(up("ABC") && up("#+=")) << "digits stay up after a digit";
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "#+=")));
    shoot("symbols");
    EXPECT_TRUE(up("[") && up("123") && !up("1"));
    // Tapping this cap removes the last character, 2, leaving Do4.
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "\u232B")));
    EXPECT_EQ(plain->text(), "Do4");

    struct Move {
        const char* name;
        std::shared_ptr<TextField> to;
        std::vector<std::string> up, notUp;
    };
    const Move moves[] = {
        {"to a mail field", mail, {"q", "@", ".", "\u21E7"}, {"1", "Q"}},
        {"to a numbers field", numbers, {"1", "ABC"}, {"q"}},
        {"back to the plain field", plain, {"q"}, {"1", "@"}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        // Each move starts off the first layer, with shift also pressed when shown. The checks
        // after the focus change can then only pass if focus resets the panel.
        ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, up("123") ? "123" : "ABC"))) << "away from the first layer";
        if (up("\u21E7")) {
            ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "\u21E7")));
        }
        ASSERT_TRUE(ui->tap(m.to));
        for (const auto& cap : m.up)
            EXPECT_TRUE(up(cap)) << cap;
        for (const auto& cap : m.notUp)
            EXPECT_FALSE(up(cap)) << cap;
        if (m.to == mail)
            shoot("mail");
    }
    ASSERT_TRUE(ui->tap(mail));
    ASSERT_TRUE(ui->tap(lmtest::keyCap(*ui, "123")));
    EXPECT_TRUE(up("@") && up(".")) << "address keys on the digits too";
}
