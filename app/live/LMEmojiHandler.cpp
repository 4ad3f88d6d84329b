/*
 * Reads LMEmoji entries from the live host's dictionaries and keeps one process-wide
 * LMEmojiHandler. Its setupEmoji asks the host for "emojis" and, on a reply that tableFromReply
 * accepts, replaces the whole table. The reply callback is guarded by a weak reference, so it does
 * nothing once the handler is gone.
 */
#include "app/live/LMEmojiHandler.h"

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/live/LMLiveSession.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/ProcessState.h"

void LMEmoji::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("cate", cate);
}

void LMEmoji::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    // The id may come as a string or a number, and both become text, so 7 and "7" give the same
    // key. Any other kind of id leaves eid as it was.
    const core::Json& id = core::at(dictionary, "id");
    if (id.is_string() || id.is_number())
        eid = core::asText(id);
    if (const core::Json& picture = core::at(dictionary, "icon"); picture.is_string())
        icon = picture.get<std::string>();
}

std::shared_ptr<LMEmojiHandler> LMEmojiHandler::sharedInstance()
{
    return core::ProcessLocal<core::LazyShared<LMEmojiHandler>>::get().get();
}

std::optional<LMEmojiHandler::Table> LMEmojiHandler::tableFromReply(const core::Json& reply)
{
    const core::Json& issucc = core::at(reply, "issucc");
    // Only the number 1 counts as success; a missing issucc, the string "1" or 0 all give nullopt.
    if (!issucc.is_number() || issucc.get<double>() != 1)
        return std::nullopt;
    auto emojis = WObject::arrayWithDicionaryArray<LMEmoji>(core::at(reply, "value"));
    if (!emojis)
        return std::nullopt;
    Table table;
    for (const auto& emoji : *emojis)
        if (emoji->eid && emoji->icon)
            table[*emoji->eid] = *emoji->icon;
    return table;
}

void LMEmojiHandler::setupEmoji()
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<LMEmojiHandler>();
    LMHTTPManager::liveManager()->send(
        "GET", "emojis", core::Json(), LMLiveSession::kRequestTimeout,
        core::guarded(weak, [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
            if (error || !reply)
                return;
            if (auto table = tableFromReply(*reply))
                m_emojiDic = std::move(table);
        }));
}
