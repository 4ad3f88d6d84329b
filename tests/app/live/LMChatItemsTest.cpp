/*
 * Checks how live-chat lines are built from delivered elements and history records and how they
 * are shown. An element stores its "value" members as a JSON string inside message.content, with
 * extra top-level members merged over it. Item creation decodes entity references, renders the
 * limited markup into attributed text with emoji pictures and allowed links, and compares the
 * sender with the signed-in user to set `left`. The tests also cover row heights, badge and colour
 * on the chat cell, and which role values count as class staff.
 */
#include <gtest/gtest.h>

#include "app/Classes/Session/WUser.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WImageAttachment.h"
#include "app/kit/WLabel.h"
#include "app/live/LMChatCellItem.h"
#include "app/live/LMNoticeChatCellItem.h"
#include "platform/core/Json.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextLayout.h"
#include "testing/Fresh.h"

namespace {

using Json = core::Json;

// A delivered element whose content "value" object holds the given members.
Json element(const Json& value, Json extra = Json::object())
{
    // The content is stored as a serialized string, so the item has to parse it a second time.
    Json e{{"timestamp", 1765693800123.0}, {"message", {{"content", Json{{"value", value}}.dump()}}}};
    e.update(extra);
    return e;
}

std::shared_ptr<LMChatCellItem> delivered(const Json& e) { return WObject::create<LMChatCellItem>(e); }

// Inline pictures: an attachment with a picture takes width, one without takes none.
size_t attachments(const ui::AttributedString& text, bool withImage)
{
    // Counts attachments whose width being above zero matches withImage: a picture has width, a
    // bare code has none.
    size_t n = 0;
    text.enumerateAttribute(ui::attr::Attachment, {0, text.length()}, [&](const std::any* a, ui::Range) {
        if (a && (std::any_cast<std::shared_ptr<ui::TextAttachment>>(*a)->width > 0) == withImage)
            ++n;
    });
    return n;
}

bool hasLink(const ui::AttributedString& text)
{
    bool found = false;
    text.enumerateAttribute(ui::attr::Link, {0, text.length()}, [&](const std::any* a, ui::Range) { found = found || a; });
    return found;
}

class LMChatItemsTest : public lmtest::Fresh {};

} // namespace

TEST_F(LMChatItemsTest, DeliveredElementsFillTheLineAndTheControlFields)
{
    // Whether a line is the user's own comes from comparing its senderId with this ID.
    WUser::sharedInstance()->setUserID(Json("20260001"));
    auto mine = delivered(element({{"type", "chat"},
                                   {"value", "a &amp; b &#x4E2D; &#20013;"},
                                   {"senderId", "20260001"},
                                   {"senderNickName", "小鹿"},
                                   {"senderRole", 1},
                                   {"answer", "3"},
                                   {"questionId", "q7"},
                                   {"answerStatistics", {{"1", "10"}, {"3", 90}}},
                                   {"questionContent", R"({"num":9})"}},
                                  {{"questionContent", R"({"num":"3","answers":["A","B","C"]})"}}));
    EXPECT_EQ(mine->sendTime, 1765693800123.0);
    EXPECT_EQ(mine->type, "chat");
    // &#x4E2D; and &#20013; are the same code point (0x4E2D = 20013), so both decode to the same
    // character.
    EXPECT_EQ(mine->value, "a & b 中 中");
    EXPECT_EQ(mine->attributedValue.string(), "a & b 中 中");
    EXPECT_FALSE(mine->left);
    EXPECT_EQ(mine->role(), 1);
    EXPECT_EQ(mine->answer, 3);
    EXPECT_EQ(mine->questionId, "q7");
    // Statistics accept both string and number counts.
    EXPECT_EQ(mine->answerStatistics["3"], 90);
    EXPECT_EQ(mine->sign, "") << "no sign is the empty text, never a stored sign";
    // The question comes from the element, not from inside the content.
    ASSERT_TRUE(mine->questionContent);
    EXPECT_EQ(mine->questionContent->num, 3);
    EXPECT_EQ(mine->questionContent->answers, (std::vector<std::string>{"A", "B", "C"}));

    auto other = delivered(element({{"type", "stopPlay"}, {"senderId", "9"}, {"sign", "ABC"}}));
    EXPECT_TRUE(other->left);
    EXPECT_EQ(other->sign, "ABC");
    EXPECT_FALSE(other->questionContent);

    // Nothing to read: an empty line that keeps the element's own type.
    auto bare = delivered(Json{{"type", "noticeAll"}});
    EXPECT_EQ(bare->type, "noticeAll");
    EXPECT_TRUE(bare->attributedValue.empty());
    // A JSON object rather than an array gives no list.
    EXPECT_FALSE(WObject::arrayWithDicionaryArray<LMChatCellItem>(Json::object()));

    // Signed out, every line is someone else's.
    WUser::sharedInstance()->setUserID(std::nullopt);
    // With no signed-in user, even an empty senderId does not match, so the line is shown on the
    // left.
    EXPECT_TRUE(delivered(element({{"senderId", ""}}))->left);
}

TEST_F(LMChatItemsTest, HistoryRecordsFillByName)
{
    // Members are filled by name: the role "2" is read as 2, the unknown "other" is left out, and
    // an empty object still gives a row.
    auto rows = WObject::arrayWithDicionaryArray<LMChatHistoryCellItem>(Json::array(
        {{{"sendTime", 1.5}, {"senderId", "u"}, {"senderNickName", "Amy"}, {"senderRole", "2"}, {"value", "x &lt;br&gt; y"}, {"other", 1}},
         Json::object()}));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0]->senderNickName, "Amy");
    EXPECT_EQ((*rows)[0]->role(), 2);
    // Markup the decoding produced is read as markup.
    EXPECT_EQ((*rows)[0]->attributedValue.string(), "x \ny");
    EXPECT_TRUE((*rows)[1]->attributedValue.empty());
}

TEST_F(LMChatItemsTest, MatchEmojiFindsBracketPairs)
{
    struct Case {
        std::string text;
        std::vector<std::pair<int, int>> ranges;
    };
    // Each bracket pair is reported as index and length. In "[[a]" the pair starts at the inner
    // bracket; an unclosed or reversed pair gives nothing, while "[]" is still a pair.
    const Case cases[] = {
        {"a[smile]b[x", {{1, 7}}}, {"[[a]", {{1, 3}}}, {"]a[", {}}, {"", {}}, {"[a][b]", {{0, 3}, {3, 3}}}, {"[]", {{0, 2}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, int>> got;
        for (const auto& r : LMChatHistoryCellItem::matchEmoji(c.text))
            got.emplace_back(r->index, r->length);
        EXPECT_EQ(got, c.ranges) << c.text;
    }
}

TEST_F(LMChatItemsTest, RenderingKeepsTextBreaksSafeLinksAndShippedEmoji)
{
    // Shipped names become pictures; other codes vanish without a file being looked up.
    auto text = LMChatHistoryCellItem::render("a[微笑]b[nope]c[../../etc/passwd]d");
    EXPECT_EQ(attachments(text, true), 1u);
    EXPECT_EQ(attachments(text, false), 2u);
    EXPECT_EQ(text.length(), 7u) << "four letters and three one-character attachments";

    // Rendered text takes the default 14-point font and the 0x222222 colour.
    const ui::Font* font = text.attribute<ui::Font>(ui::attr::Font, 0);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 14);
    ASSERT_TRUE(text.attribute<ui::Color>(ui::attr::ForegroundColor, 0));
    EXPECT_EQ(*text.attribute<ui::Color>(ui::attr::ForegroundColor, 0), WColorWithHex(0x222222));

    struct Case {
        std::string html, text;
        bool link;
    };
    // Block tags become line breaks and styling attributes are dropped. Only http and https links
    // stay links, script and style contents disappear, a bare "<" stays, and runs of whitespace
    // collapse and are trimmed.
    const Case cases[] = {
        {"<p>one</p><p>two<br>three</p>", "one\ntwo\nthree", false},
        {"<b style=\"font-size:40px\">big</b> <font color=red>red</font>", "big red", false},
        {"see <a href=\"https://course.example.test/x\">page</a>", "see page", true},
        {"<a href='http://a.test'>x</a>", "x", true},
        {"<a href=\"javascript:alert(1)\">run</a>", "run", false},
        {"<a href=\"lm://root\">app</a>", "app", false},
        {"<script>alert(1)</script>hi<style>p{}</style>", "hi", false},
        {"a < b", "a < b", false},
        {"  lots   of\n space  ", "lots of space", false},
    };
    for (const auto& c : cases) {
        auto rendered = LMChatHistoryCellItem::render(c.html);
        EXPECT_EQ(rendered.string(), c.text) << c.html;
        EXPECT_EQ(hasLink(rendered), c.link) << c.html;
    }
    // The scheme check ignores case and needs a host; other schemes are refused.
    EXPECT_TRUE(LMChatHistoryCellItem::linkAllowed("HTTPS://x.test/a"));
    EXPECT_FALSE(LMChatHistoryCellItem::linkAllowed("https://"));
    EXPECT_FALSE(LMChatHistoryCellItem::linkAllowed("file:///etc/passwd"));
}

TEST_F(LMChatItemsTest, RowHeightFollowsTheMeasuredMessage)
{
    ui::TableView table({0, 0, 375, 400});
    // 375 − 164 = 211 points is the width the message text is measured in.
    const double width = 375 - 164;
    LMChatHistoryCellItem empty;
    EXPECT_EQ(empty.heightForTableView(table), 20);

    LMChatHistoryCellItem line;
    line.attributedValue = LMChatHistoryCellItem::render("好");
    const double one = std::ceil(ui::TextLayout::measure(line.attributedValue, {width, 1e7}).height);
    // Height is the measured text rounded up plus 12, and never less than 20.
    EXPECT_EQ(line.heightForTableView(table), std::max(20.0, one + 12));

    LMChatHistoryCellItem longer;
    longer.attributedValue = LMChatHistoryCellItem::render(std::string(60, 'w'));
    EXPECT_GT(longer.heightForTableView(table), line.heightForTableView(table)) << "a long line wraps";

    // A notice row has a fixed height of 50.
    EXPECT_EQ(LMNoticeChatCellItem().heightForTableView(table), 50);
}

TEST_F(LMChatItemsTest, ChatCellShowsBadgeNameAndOwnLineBackground)
{
    WUser::sharedInstance()->setUserID(Json("42"));
    auto mine = delivered(element({{"senderId", "42"}, {"senderNickName", "Nick"}, {"senderRole", "1"}, {"value", "hello"}}));
    auto theirs = delivered(element({{"senderId", "7"}, {"senderNickName", ""}, {"senderRole", "3"}, {"value", "hi"}}));
    LMChatCell cell;
    cell.setTableViewCellItem(mine);
    EXPECT_FALSE(cell.left());
    // The user's own line gets the 0xF8F8F8 background; role 1 adds a badge picture and the name
    // prefix in green.
    EXPECT_EQ(cell.cellBackgroundColor(), WColorWithHex(0xF8F8F8));
    const auto& shown = cell.label()->attributedText();
    EXPECT_EQ(attachments(shown, true), 1u) << "the teacher badge";
    EXPECT_TRUE(shown.string().ends_with("Nick: hello"));
    EXPECT_EQ(*shown.attribute<ui::Color>(ui::attr::ForegroundColor, shown.string().find("Nick")), WColorWithHex(0x09BC64));

    // Reused for another participant's line: white again, no badge, no name prefix.
    cell.setTableViewCellItem(theirs);
    // Setting another item on the same cell resets its side, its background, its badge and its
    // prefix.
    EXPECT_TRUE(cell.left());
    EXPECT_EQ(cell.cellBackgroundColor(), ui::Color::white());
    EXPECT_EQ(cell.label()->attributedText().string(), "hi");
}

TEST_F(LMChatItemsTest, OnlyExactStaffRolesSteerTheClassroom)
{
    struct Case {
        Json role;
        bool staff;
    };
    // Only the exact strings "1", "2" and "platform" and the integers 1 and 2 count as staff.
    // Floats, padded strings, leading zeros, other types and null do not.
    const Case cases[] = {
        {"1", true},     {"2", true},      {"platform", true}, {1, true},        {2, true},        {"0", false},
        {"3", false},    {3, false},       {"1e+300", false},  {"1.9", false},   {"2abc", false},  {" 1", false},
        {"01", false},   {1.0, false},     {1.9, false},       {1e300, false},   {true, false},    {Json::array({1}), false},
        {nullptr, false}, {"Platform", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role.dump());
        auto line = delivered(element({{"type", "forbidAllChat"}, {"senderRole", c.role}}));
        EXPECT_EQ(line->isFromClassStaff(), c.staff);
        auto record = WObject::create<LMChatHistoryCellItem>(Json{{"senderRole", c.role}});
        // A history record reads a role only from the 1 and 2 forms; "platform" gives role 0
        // there, although a chat line treats it as staff.
        EXPECT_EQ(record->role() != 0, c.staff && c.role != "platform");
    }
}
