/*
 * Maps the live host's entry and heartbeat replies onto their items. Fields that may be absent are
 * read by hand into optionals after the generic mapping.
 */
#include "app/live/LMValidateResponseItem.h"

#include "platform/core/Json.h"

void LMValidateResponseItem::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("teachingNow", teachingNow)("pullAddressScreenRtmp", pullAddressScreenRtmp)("recordScreenRtmpUrl", recordScreenRtmpUrl)(
        "userId", userId)("screenBackground", screenBackground)("cameraBackground", cameraBackground)("rateSet", rateSet)(
        "userAvatar", userAvatar)("userNickName", userNickName);
}

void LMValidateResponseItem::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    const core::Json& t = core::at(dictionary, "title");
    // A null, object or array title becomes nullopt; a string or number is kept as its text.
    title = t.is_null() || t.is_structured() ? std::nullopt : std::optional<std::string>(core::asText(t));
}

void HeartbeatItem::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    const core::Json& next = core::at(dictionary, "t");
    // t is read only from a number or a string; any other value leaves it empty.
    t = next.is_number() || next.is_string() ? std::optional<double>(core::asDouble(next)) : std::nullopt;
    const core::Json& s = core::at(dictionary, "sign");
    // sign follows the same rule as the entry reply's title.
    sign = s.is_null() || s.is_structured() ? std::nullopt : std::optional<std::string>(core::asText(s));
}
