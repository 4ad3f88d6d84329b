/*
 * Converts each of the six message classes to the map stored in the exchange record and back, and
 * checks whether a share request may be sent. Shared helpers write the type and ids, skipping
 * empty strings, and read them back with missing or wrongly typed values becoming empty or 0.
 * Decoding overwrites fields from the map, except that nested media is replaced only when the map
 * holds an object for it. VHMakeMessage picks the class from the numeric type, and the manager
 * then fills it through decodeFromNSDict.
 */
#include "app/share/Classes/APIObject/VHApiObject.h"

#include "app/share/Classes/APIManager/VHAPIManager.h"

namespace {

// Empty strings are left out of the map and read back as empty through readText, so the round trip
// keeps them equal.
void putText(core::Json& map, const char* key, const std::string& text)
{
    if (!text.empty())
        map[key] = text;
}

std::string readText(const core::Json& map, const char* key) { return VHMap::text(map, key).value_or(std::string()); }

// Numbers of the wrong kind read as 0, like missing ones.
int32_t read32(const core::Json& map, const char* key)
{
    const auto& v = core::at(map, key);
    // Booleans also pass through core::asInt, so a flag stored as a boolean can be read as a
    // number.
    return v.is_number() || v.is_boolean() ? core::asInt(v) : 0;
}

void putIds(core::Json& map, const VHApiMessage& m)
{
    putText(map, "fromAppID", m.fromAppID);
    putText(map, "toAppID", m.toAppID);
}

void readHead(const core::Json& map, VHApiMessage& m)
{
    m.toAppID = readText(map, "toAppID");
    m.fromAppID = readText(map, "fromAppID");
    // The type is read back from the same map VHMakeMessage was chosen from, so it matches the
    // class.
    m.type = read32(map, "type");
}

void readResp(const core::Json& map, VHBaseResp& r)
{
    readHead(map, r);
    r.code = read32(map, "code");
    r.errDescription = readText(map, "errDescription");
}

core::Json head(const VHApiMessage& m)
{
    core::Json map = core::Json::object();
    map["type"] = m.type;
    putIds(map, m);
    return map;
}

core::Json respHead(const VHBaseResp& r)
{
    auto map = head(r);
    map["code"] = r.code;
    putText(map, "errDescription", r.errDescription);
    return map;
}

std::shared_ptr<VHMediaMessage> readMessage(const core::Json& map)
{
    const auto& m = core::at(map, "message");
    if (!m.is_object())
        return nullptr;
    // Media is decoded only from an object; anything else leaves the caller's current message in
    // place.
    auto message = VHMediaMessage::message();
    message->decodeFromNSDict(m);
    return message;
}

} // namespace

core::Json SendMessageToVHReq::encodeToNSDict() const
{
    core::Json map = core::Json::object();
    map["type"] = type;
    map["bText"] = bText;
    VHMap::put(map, "text", text);
    VHMap::put(map, "comment", comment);
    map["scene"] = scene;
    putIds(map, *this);
    if (message)
        map["message"] = message->encodeToNSDict();
    return map;
}

void SendMessageToVHReq::decodeFromNSDict(const core::Json& map)
{
    const auto& b = core::at(map, "bText");
    // Only a boolean or a number counts here; a string such as "true" gives false.
    bText = (b.is_boolean() || b.is_number()) && core::asBool(b);
    text = VHMap::text(map, "text");
    comment = VHMap::text(map, "comment");
    scene = read32(map, "scene");
    readHead(map, *this);
    if (auto m = readMessage(map))
        message = std::move(m);
}

bool SendMessageToVHReq::isValid()
{
    // A text share discards its media and a media share discards its text, so only one part is
    // encoded. The text must exist and its VHMap::length must not exceed kMaxText; a text of
    // length kMaxText + 1 is refused with a report naming both lengths.
    if (bText) {
        message.reset();
        if (!text) {
            VHAPIManager::sharedManager().log("text == nil", this);
            return false;
        }
        if (VHMap::length(*text) > kMaxText) {
            VHAPIManager::sharedManager().log("text;" + std::to_string(VHMap::length(*text)) + " > " + std::to_string(kMaxText), this);
            return false;
        }
        return true;
    }
    // A non-text request without media is refused with no report.
    if (!message)
        return false;
    text.reset();
    return message->isValid();
}

std::string SendMessageToVHReq::stringifyToJSONString() const
{
    // Used in reports: a missing text prints as nil, and scene as its number.
    return "{text:" + text.value_or("nil") + ",scene:" + std::to_string(scene) + "}";
}

core::Json ShowMessageFromVHReq::encodeToNSDict() const
{
    auto map = head(*this);
    if (message)
        map["message"] = message->encodeToNSDict();
    return map;
}

void ShowMessageFromVHReq::decodeFromNSDict(const core::Json& map)
{
    readHead(map, *this);
    if (auto m = readMessage(map))
        message = std::move(m);
}

core::Json SendMessageToVHResp::encodeToNSDict() const { return respHead(*this); }
void SendMessageToVHResp::decodeFromNSDict(const core::Json& map) { readResp(map, *this); }

core::Json ShowMessageFromVHResp::encodeToNSDict() const { return head(*this); }
void ShowMessageFromVHResp::decodeFromNSDict(const core::Json& map) { readHead(map, *this); }

core::Json SendOAuthToVHReq::encodeToNSDict() const
{
    auto map = head(*this);
    putText(map, "scope", scope);
    putText(map, "state", state);
    return map;
}

void SendOAuthToVHReq::decodeFromNSDict(const core::Json& map)
{
    readHead(map, *this);
    scope = readText(map, "scope");
    state = readText(map, "state");
}

core::Json SendOAuthToVHResp::encodeToNSDict() const
{
    core::Json map = core::Json::object();
    putIds(map, *this);
    map["type"] = type;
    map["code"] = code;
    putText(map, "errDescription", errDescription);
    putText(map, "authCode", authCode);
    putText(map, "state", state);
    map["exprieSeonds"] = exprieSeonds;
    return map;
}

void SendOAuthToVHResp::decodeFromNSDict(const core::Json& map)
{
    readResp(map, *this);
    authCode = readText(map, "authCode");
    state = readText(map, "state");
    const auto& e = core::at(map, "exprieSeonds");
    // A non-numeric expiry reads as 0, like a missing one; unlike read32, it keeps 64 bits.
    exprieSeonds = e.is_number() ? core::asInt64(e) : 0;
}

std::shared_ptr<VHApiMessage> VHMakeMessage(int64_t type)
{
    // Any type outside the six gives null, which makes getMessageFromPasteBoard drop the message.
    switch (type) {
    case VHSendMessageToVHReqType: return std::make_shared<SendMessageToVHReq>();
    case VHShowMessageFromVHReqType: return std::make_shared<ShowMessageFromVHReq>();
    case VHSendMessageToVHRespType: return std::make_shared<SendMessageToVHResp>();
    case VHShowMessageFromVHRespType: return std::make_shared<ShowMessageFromVHResp>();
    case VHSendOAuthToVHReqType: return std::make_shared<SendOAuthToVHReq>();
    case VHSendOAuthToVHRespType: return std::make_shared<SendOAuthToVHResp>();
    default: return nullptr;
    }
}
