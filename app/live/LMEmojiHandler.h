#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/WObject.h"

// One chat emoji the live host offers.
class LMEmoji : public WObject {
public:
    std::optional<std::string> eid; // the reply's "id"
    std::optional<std::string> icon;
    std::string cate;

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;
};

// The live host's emoji list as a table from emoji id to picture address. Nothing shown reads it
// yet: chat rows draw the pictures shipped with the application.
//   LMEmojiHandler::sharedInstance()->setupEmoji();
// Main thread.
class LMEmojiHandler : public WObject {
public:
    using Table = std::map<std::string, std::string>;

    static std::shared_ptr<LMEmojiHandler> sharedInstance();

    // Loads the list; a failed load keeps the table of the last good one.
    void setupEmoji();
    // Empty until a load succeeded.
    const std::optional<Table>& emojiDic() const { return m_emojiDic; }

    // The table of a reply, nullopt when it is no success.
    static std::optional<Table> tableFromReply(const core::Json& reply);

private:
    std::optional<Table> m_emojiDic;
};
