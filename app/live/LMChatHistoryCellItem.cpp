/*
 * Fills a chat line's model from a JSON dictionary, renders its HTML once into attributedValue,
 * and shows it in LMChatCell. updateWithDictionary lets the base map the fields named in
 * mapFields, then decodes entities, normalises the role, picks the side from the signed-in user
 * and renders. heightForTableView and the cell both read attributedValue afterwards. render
 * imports the HTML through the platform importer, restyles every run, strips disallowed links and
 * swaps [name] codes for pictures. The cell adds the nick name and a role badge and opens only
 * links that pass linkAllowed.
 */
#include "app/live/LMChatHistoryCellItem.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/Classes/Session/WUser.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WImageAttachment.h"
#include "app/kit/WLabel.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WSLHTMLEntities.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/HTMLImport.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextLayout.h"

LM_REGISTER_CLASS(WTableViewCell, LMChatCell);

void LMChatHistoryCellItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    // Each key is the JSON field name that fills the member beside it.
    m("sendTime", sendTime)("type", type)("senderAvatar", senderAvatar)("senderId", senderId)("senderNickName", senderNickName)(
        "senderRole", senderRole)("value", value);
}

void LMChatHistoryCellItem::updateWithDictionary(const core::Json& dictionary)
{
    LM_ASSERT_MAIN();
    WTableViewCellItem::updateWithDictionary(dictionary);
    // A failed decode leaves value empty.
    value = WSLHTMLEntities::convertHTMLtoString(value).value_or("");
    // Read again from the raw dictionary so an integer role becomes its digits rather than
    // whatever the field mapping produced.
    senderRole = roleText(core::at(dictionary, "senderRole"));
    left = isOtherSender(senderId);
    // Must follow the decode; height and the cell both rely on this single rendering.
    attributedValue = render(value);
}

int LMChatHistoryCellItem::role() const { return senderRole == "1" ? 1 : senderRole == "2" ? 2 : 0; }

std::string LMChatHistoryCellItem::roleText(const core::Json& role)
{
    if (role.is_string() || role.is_number_integer())
        return core::asText(role);
    return {};
}

bool LMChatHistoryCellItem::isOtherSender(const std::string& senderId)
{
    const std::string me = WUser::sharedInstance()->userID();
    // With nobody signed in, every line, even one with an empty senderId, counts as someone
    // else's.
    return me.empty() || me != senderId;
}

std::vector<std::shared_ptr<LMRange>> LMChatHistoryCellItem::matchEmoji(const std::string& text)
{
    std::vector<std::shared_ptr<LMRange>> ranges;
    std::optional<size_t> open;
    // Offsets are bytes. Example: '[a[b]c]' resets the open bracket to 2, matches at 4 to give {2,
    // 3}, then ignores the final ']' because no '[' is open.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') {
            open = i;
        } else if (text[i] == ']' && open) {
            ranges.push_back(LMRange::initWithIndexLength(int(*open), int(i - *open + 1)));
            open.reset();
        }
    }
    return ranges;
}

const std::vector<std::string>& LMChatHistoryCellItem::emojiNames()
{
    static const std::vector<std::string> names = {"微笑", "大笑", "难过", "惊讶", "爱心", "花", "星星"};
    return names;
}

bool LMChatHistoryCellItem::linkAllowed(const std::string& link)
{
    std::string scheme = link.substr(0, link.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t rest = scheme.size() + 3;
    return (scheme == "http" || scheme == "https") && link.size() > rest && link.find_first_of(" \t\r\n\"<>") == std::string::npos;
}

ui::AttributedString LMChatHistoryCellItem::render(const std::string& value, bool emoji)
{
    // The meta charset declaration makes the importer read the bytes as UTF-8.
    ui::AttributedString text = ui::HTMLImport::attributedString("<meta charset=\"UTF-8\">" + value);
    const ui::Font font = WSystemFont(14);
    const ui::Color colour = WColorWithHex(0x222222);
    // Runs are collected first and changed afterwards, so the enumeration never walks attributes
    // it is altering.
    std::vector<std::pair<ui::Range, bool>> runs;
    text.enumerateAttribute(ui::attr::Link, {0, text.length()}, [&](const std::any* link, ui::Range range) {
        // A participant's markup opens nothing but web pages: other links become plain text.
        const auto* target = link ? std::any_cast<std::string>(link) : nullptr;
        // A run without a link, or with a non-string value, is kept as plain text.
        runs.emplace_back(range, target && linkAllowed(*target));
    });
    for (const auto& [range, isLink] : runs) {
        // Every run gets 14 pt; plain runs also lose link and underline and take the dark text
        // colour, while allowed links keep the importer's styling.
        text.addAttribute(ui::attr::Font, font, range);
        if (!isLink) {
            text.removeAttribute(ui::attr::Link, range);
            text.removeAttribute(ui::attr::Underline, range);
            text.addAttribute(ui::attr::ForegroundColor, colour, range);
        }
    }
    if (!emoji)
        return text;
    const auto codes = matchEmoji(text.string());
    const auto& names = emojiNames();
    // Works from the last code back, so a replacement that changes the length cannot shift the
    // offsets of codes still to be replaced.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        const auto& code = **it;
        // Strips the brackets; a matched code is always at least two bytes long.
        const std::string name = text.string().substr(size_t(code.index) + 1, size_t(code.length) - 2);
        // Only the shipped pictures are looked up: a participant's text names no file.
        std::shared_ptr<ui::Image> image;
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            image = ui::Image::named(name);
            if (!image)
                image = ui::Image::named(name + ".gif");
        }
        // Every code is replaced, including one whose name is not shipped, which passes a null
        // image to the attachment.
        text.replaceCharacters({size_t(code.index), size_t(code.length)}, WImageAttachmentString(image, font, {}));
    }
    return text;
}

double LMChatHistoryCellItem::heightForTableView(ui::TableView& tableView)
{
    LM_ASSERT_MAIN();
    // 164 points of the table width are left out of the text width, with a floor of 1. Example: a
    // 375-wide table measures at 211.
    const double width = std::max(1.0, tableView.bounds().width() - 164);
    const double height = std::ceil(ui::TextLayout::measure(attributedValue, {width, 1e7}).height);
    // 12 points of padding, and never under 20 high.
    return std::max(20.0, height + 12);
}

LMChatCell::LMChatCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_label = LabelHelper::labelWithFontSize<WLabel>(14, WColorWithHex(0x222222));
    m_label->setNumberOfLines(0);
    m_label->setUserInteractionEnabled(true);
    // Only web addresses leave a chat line, and only to the web page.
    m_label->setLinkHandler([](WLabel&, const std::string& link) {
        // Rechecked at tap time, since attributed text set from elsewhere could carry any link.
        if (LMChatHistoryCellItem::linkAllowed(link))
            URLAction::open(link);
    });
    contentView()->addSubview(m_label);
}

void LMChatCell::setLeft(bool left)
{
    m_left = left;
    // Lines by the signed-in user sit on light grey, all others on white.
    setCellBackgroundColor(left ? ui::Color::white() : WColorWithHex(0xF8F8F8));
}

void LMChatCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto chat = std::dynamic_pointer_cast<LMChatHistoryCellItem>(item);
    if (!chat)
        return;
    setLeft(chat->left);
    // Cells are reused, so the previous line's label attributes are cleared before the new text is
    // built.
    m_label->clearWAttributes();
    const ui::Font font = WSystemFont(14);
    ui::AttributedString text;
    if (!chat->senderNickName.empty())
        text.append(WAttributedString(chat->senderNickName + ": ", font, WColorWithHex(0x09BC64)));
    text.append(chat->attributedValue);
    text.addAttribute(ui::attr::ParagraphStyle, WParagraphStyleWithLineSpacing(8), {0, text.length()});
    const int role = chat->role();
    if (role == 1 || role == 2)
        text.insert(WImageAttachmentString(ui::Image::named(role == 1 ? "label_teacher" : "label_assistant"), font, {}), 0);
    m_label->setAttributedText(text);
    setNeedsLayout();
}

void LMChatCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const auto& content = *contentView();
    // 14 points of margin on each side, and the label is centred vertically in the content view.
    Sizes::sizeToFitSize(*m_label, {content.bounds().width() - 28, 1e7});
    Sizes::setLeft(*m_label, 14);
    Sizes::setCenterY(*m_label, content.bounds().height() / 2);
}
