#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/WObject.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/AttributedString.h"

class WLabel;

// A stretch of a text: the text system's UTF-8 byte offsets.
class LMRange : public WObject {
public:
    LMRange() = default;
    LMRange(int index, int length) : index(index), length(length) {}
    static std::shared_ptr<LMRange> initWithIndexLength(int index, int length) { return std::make_shared<LMRange>(index, length); }

    int index = 0;
    int length = 0;
};

// One chat line of a lesson's chat history, and the base of the lines the push channel
// delivers (LMChatCellItem). The text is rendered once, when the item is filled: of its HTML
// (entities decoded) only the text, its paragraphs and line breaks and its web links stay; the
// emoji codes "[name]" of the shipped pictures show them; all in 14 pt.
//   auto rows = WObject::arrayWithDicionaryArray<LMChatHistoryCellItem>(reply["value"]);
// Main thread.
class LMChatHistoryCellItem : public WTableViewCellItem {
public:
    double sendTime = 0;
    std::string type;
    std::string senderAvatar;
    std::string senderId;
    std::string senderNickName;
    std::string senderRole;
    std::string value;
    ui::AttributedString attributedValue;
    bool left = true;

    // 1 teacher, 2 assistant, anything else an ordinary participant. Only the exact texts "1"
    // and "2" count: a role that merely starts like one ("1.9", "2abc") is a participant's.
    int role() const;
    // A sender role as received: a text as it is, an integer as its digits; anything else
    // (a fraction, a flag, a list) is no role.
    static std::string roleText(const core::Json& role);

    void updateWithDictionary(const core::Json& dictionary) override;
    std::string cellClass() const override { return "LMChatCell"; }
    double heightForTableView(ui::TableView& tableView) override;

    // The emoji codes of a text in order: every "[" ... "]" pair, a later "[" replacing an
    // unmatched one.
    static std::vector<std::shared_ptr<LMRange>> matchEmoji(const std::string& text);
    // The emoji pictures the client ships; a code naming anything else shows no picture.
    static const std::vector<std::string>& emojiNames();
    // value rendered as the line shows it; notices keep their emoji codes as text.
    static ui::AttributedString render(const std::string& value, bool emoji = true);
    // Whether a link of a chat line may be followed: an absolute http or https address.
    static bool linkAllowed(const std::string& link);
    // Whether senderId is someone other than the signed-in user.
    static bool isOtherSender(const std::string& senderId);

protected:
    void mapFields(WMapper& map) override;
};

class LMChatCell : public WTableViewCell {
public:
    LMChatCell();

    bool left() const { return m_left; }
    void setLeft(bool left);
    const std::shared_ptr<WLabel>& label() const { return m_label; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void setSelected(bool selected, bool animated) override {}
    void setHighlighted(bool highlighted, bool animated) override {}
    void layoutSubviews() override;

private:
    bool m_left = true;
    std::shared_ptr<WLabel> m_label;
};
