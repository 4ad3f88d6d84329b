/*
 * Converts the share message and its media objects to and from core::Json maps, and checks them
 * against size limits before a share. The image, music, app-extension, web-page and video objects
 * start their maps with a mediaType of 1 to 5 through typed(), and write their fields through the
 * VHMap helpers, which leave absent fields out. VHMediaMessage::decodeFromNSDict picks the object
 * class from that number and lets the object read its own fields. The message's isValid checks its
 * title, description and thumbnail, then hands over to the object. Failures go with the object to
 * VHAPIManager's log as a text naming the field and, where a limit is passed, the length and the
 * limit. Text lengths count UTF-8 code points, and byte fields count bytes.
 */
#include "app/share/Classes/APIObject/VHMediaMessage.h"

#include <functional>
#include <vector>

#include "app/share/Classes/APIManager/VHAPIManager.h"
#include "platform/core/Log.h"
#include "platform/ui/Image.h"

namespace {

// kMaxUrl and kMaxExtInfo are counted in characters by VHMap::length, and kMaxFileBytes in bytes
// (10 × 1024 × 1024).
constexpr size_t kMaxUrl = 10240;
constexpr size_t kMaxExtInfo = 2048;
constexpr size_t kMaxFileBytes = 10485760;

void report(const std::string& reason, const VHReportable& object) { VHAPIManager::sharedManager().log(reason, &object); }

// For example, over("imageData", 12000000, 10485760) gives "imageData 12000000 > 10485760".
std::string over(const std::string& what, size_t length, size_t limit)
{
    return what + " " + std::to_string(length) + " > " + std::to_string(limit);
}

// An absent text prints as nil, but a present empty text prints as nothing.
std::string orNil(const VHText& text) { return text ? *text : "nil"; }

// One candidate of the objects that need any one of their fields: its name, its value and limit.
struct Candidate {
    const char* name;
    // This is a reference, so a Candidate must not outlive the field it names; the callers build
    // them inside the anyOf call, from members of *this.
    const VHText& value;
    size_t limit;
    // When set, the limit applies to value->size() in bytes rather than to the code-point count.
    bool bytes = false;
    // The video low-band candidate overrides this with " == nil", without the "!".
    const char* missing = " == nil!"; // how the report says the field is absent
};

// The first candidate within its limit makes the object valid; otherwise the last one tried says why.
bool anyOf(const std::vector<Candidate>& candidates, const VHReportable& object)
{
    // Candidates are tried in order, and the first non-empty one within its limit returns at once,
    // so later fields are not checked at all.
    for (const auto& c : candidates) {
        if (VHMap::present(c.value) && (c.bytes ? c.value->size() : VHMap::length(*c.value)) <= c.limit)
            return true;
    }
    // This needs a non-empty list. The report names only the last candidate. For example, in a
    // music object with only musicLowBandUrl set, at 20000 characters, the report reads
    // "musicLowBandDataUrl == nil!", not the over-length field.
    const auto& last = candidates.back();
    if (!VHMap::present(last.value))
        report(std::string(last.name) + last.missing, object);
    else
        report(over(last.name, last.bytes ? last.value->size() : VHMap::length(*last.value), last.limit), object);
    return false;
}

// decodeFromNSDict on the message switches on this number to pick the object class.
core::Json typed(int32_t mediaType)
{
    core::Json map = core::Json::object();
    map["mediaType"] = mediaType;
    return map;
}

} // namespace

namespace VHMap {

VHText text(const core::Json& map, const char* key)
{
    const auto& value = core::at(map, key);
    return value.is_string() ? VHText(value.get<std::string>()) : std::nullopt;
}

// Only JSON binary values are read; their bytes are copied into a std::string.
VHBytes bytes(const core::Json& map, const char* key)
{
    const auto& value = core::at(map, key);
    if (!value.is_binary())
        return std::nullopt;
    const auto& b = value.get_binary();
    return std::string(b.begin(), b.end());
}

// An absent text writes no key, while a present empty string is written as "".
void put(core::Json& map, const char* key, const VHText& text)
{
    if (text)
        map[key] = *text;
}

void putBytes(core::Json& map, const char* key, const VHBytes& bytes)
{
    if (bytes)
        map[key] = core::Json::binary(core::Json::binary_t::container_type(bytes->begin(), bytes->end()));
}

// Bytes of the form 10xxxxxx (UTF-8 continuation bytes) are not counted, so "老师", which is 6
// bytes, counts as 2. The input is not checked for valid UTF-8.
size_t length(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool present(const VHText& text) { return text && !text->empty(); }

} // namespace VHMap

// Image.

core::Json VHImageObject::encodeToNSDict() const
{
    auto map = typed(1);
    VHMap::putBytes(map, "imageData", imageData);
    VHMap::put(map, "imageUrl", imageUrl);
    return map;
}

void VHImageObject::decodeFromNSDict(const core::Json& map)
{
    imageData = VHMap::bytes(map, "imageData");
    imageUrl = VHMap::text(map, "imageUrl");
}

// At least one of data and URL must be non-empty. Each one that is present is then checked against
// its own limit, the data in bytes and the URL in characters.
bool VHImageObject::isValid()
{
    if (!VHMap::present(imageData) && !VHMap::present(imageUrl)) {
        report("imageUrl & imageData == nil", *this);
        return false;
    }
    if (imageData && imageData->size() > kMaxFileBytes) {
        report(over("imageData", imageData->size(), kMaxFileBytes), *this);
        return false;
    }
    if (imageUrl && VHMap::length(*imageUrl) > kMaxUrl) {
        report(over("imagUrl", VHMap::length(*imageUrl), kMaxUrl), *this);
        return false;
    }
    return true;
}

// imageData is left out of this text; its bytes reach reports through reportAttachment instead.
std::string VHImageObject::stringifyToJSONString() const { return "{imageUrl:" + orNil(imageUrl) + "}"; }

// Music.

core::Json VHMusicObject::encodeToNSDict() const
{
    auto map = typed(2);
    VHMap::put(map, "musicUrl", musicUrl);
    VHMap::put(map, "musicDataUrl", musicDataUrl);
    VHMap::put(map, "musicLowBandUrl", musicLowBandUrl);
    VHMap::put(map, "musicLowBandDataUrl", musicLowBandDataUrl);
    return map;
}

void VHMusicObject::decodeFromNSDict(const core::Json& map)
{
    musicUrl = VHMap::text(map, "musicUrl");
    musicDataUrl = VHMap::text(map, "musicDataUrl");
    musicLowBandUrl = VHMap::text(map, "musicLowBandUrl");
    musicLowBandDataUrl = VHMap::text(map, "musicLowBandDataUrl");
}

bool VHMusicObject::isValid()
{
    // Any one of the four URLs, non-empty and within 10240 characters, is enough. They are tried
    // in this order, not the order encode writes them in.
    return anyOf({{"musicUrl", musicUrl, kMaxUrl}, {"musicLowBandUrl", musicLowBandUrl, kMaxUrl},
                  {"musicDataUrl", musicDataUrl, kMaxUrl}, {"musicLowBandDataUrl", musicLowBandDataUrl, kMaxUrl}},
                 *this);
}

std::string VHMusicObject::stringifyToJSONString() const
{
    return "{musicUrl:" + orNil(musicUrl) + ",musicDataUrl:" + orNil(musicDataUrl) + ",musicLowBandUrl:" + orNil(musicLowBandUrl) +
           ",musicLowBandDataUrl:" + orNil(musicLowBandDataUrl) + "}";
}

// Application extension.

core::Json VHAppExtendObject::encodeToNSDict() const
{
    auto map = typed(3);
    VHMap::put(map, "url", url);
    VHMap::put(map, "extInfo", extInfo);
    VHMap::putBytes(map, "fileData", fileData);
    return map;
}

void VHAppExtendObject::decodeFromNSDict(const core::Json& map)
{
    url = VHMap::text(map, "url");
    extInfo = VHMap::text(map, "extInfo");
    fileData = VHMap::bytes(map, "fileData");
}

bool VHAppExtendObject::isValid()
{
    // fileData is measured in bytes against 10 MiB, and extInfo in characters against 2048.
    return anyOf({{"url", url, kMaxUrl}, {"extInfo", extInfo, kMaxExtInfo}, {"fileData", fileData, kMaxFileBytes, true}}, *this);
}

std::string VHAppExtendObject::stringifyToJSONString() const { return "{url:" + orNil(url) + ",extInfo:" + orNil(extInfo) + "}"; }

// Web page.

core::Json VHWebpageObject::encodeToNSDict() const
{
    auto map = typed(4);
    VHMap::put(map, "webpageUrl", webpageUrl);
    return map;
}

void VHWebpageObject::decodeFromNSDict(const core::Json& map) { webpageUrl = VHMap::text(map, "webpageUrl"); }

bool VHWebpageObject::isValid()
{
    // The page URL is required: absent and empty are both refused.
    if (!VHMap::present(webpageUrl)) {
        report("webpageUrl nil!", *this);
        return false;
    }
    if (VHMap::length(*webpageUrl) > kMaxUrl) {
        report(over("webpageUrl", VHMap::length(*webpageUrl), kMaxUrl), *this);
        return false;
    }
    return true;
}

std::string VHWebpageObject::stringifyToJSONString() const { return "{webpageUrl:" + orNil(webpageUrl) + "}"; }

// Video.

core::Json VHVideoObject::encodeToNSDict() const
{
    auto map = typed(5);
    VHMap::put(map, "videoUrl", videoUrl);
    VHMap::put(map, "videoLowBandUrl", videoLowBandUrl);
    return map;
}

void VHVideoObject::decodeFromNSDict(const core::Json& map)
{
    videoUrl = VHMap::text(map, "videoUrl");
    videoLowBandUrl = VHMap::text(map, "videoLowBandUrl");
}

bool VHVideoObject::isValid() { return anyOf({{"videoUrl", videoUrl, kMaxUrl}, {"videoLowBandUrl", videoLowBandUrl, kMaxUrl, false, " == nil"}}, *this); }

std::string VHVideoObject::stringifyToJSONString() const
{
    return "{videoUrl:" + orNil(videoUrl) + ",videoLowBandUrl:" + orNil(videoLowBandUrl) + "}";
}

// Public-account items.

core::Json VHPAAudioObject::encodeToNSDict() const
{
    // This map carries mediaType 2, the same number the music object writes, and its duration is
    // written only when set.
    auto map = typed(2);
    VHMap::put(map, "publicAccountID", paID);
    VHMap::put(map, "publicAccountIconURL", iconURL);
    VHMap::put(map, "publicAccountAudioURL", audioURL);
    if (audioDuration)
        map["publicAccountAudioDuration"] = *audioDuration;
    return map;
}

void VHPAAudioObject::decodeFromNSDict(const core::Json& map)
{
    paID = VHMap::text(map, "publicAccountID");
    iconURL = VHMap::text(map, "publicAccountIconURL");
    audioURL = VHMap::text(map, "publicAccountAudioURL");
    const auto& duration = core::at(map, "publicAccountAudioDuration");
    // Only a JSON number becomes a duration; any other kind of value leaves it absent.
    audioDuration = duration.is_number() ? std::optional<int64_t>(core::asInt64(duration)) : std::nullopt;
}

bool VHPAAudioObject::isValid()
{
    const auto within = [](const VHText& t) { return VHMap::present(t) && VHMap::length(*t) <= kMaxUrl; };
    // Any one of these is enough: an icon or audio URL that is non-empty and within kMaxUrl, a
    // non-empty ID, or a duration of at least 1. If only audioDuration is set, at 0, the object is
    // refused.
    if (within(iconURL) || within(audioURL) || VHMap::present(paID) || (audioDuration && *audioDuration >= 1))
        return true;
    // This goes through core::log rather than report, so no object is attached to it.
    core::log("paAudio;audioDuration valid!");
    return false;
}

core::Json VHPACardObject::encodeToNSDict() const
{
    // This map carries no mediaType key.
    core::Json map = core::Json::object();
    VHMap::put(map, "publicAccountID", paID);
    return map;
}

void VHPACardObject::decodeFromNSDict(const core::Json& map) { paID = VHMap::text(map, "publicAccountID"); }

bool VHPACardObject::isValid()
{
    if (VHMap::present(paID))
        return true;
    core::log("pACardObject;paID nil!");
    return false;
}

// The message.

void VHMediaMessage::setThumbImage(const std::shared_ptr<ui::Image>& image)
{
    // A null image leaves any earlier thumbData in place.
    if (!image)
        return;
    if (auto jpeg = image->JPEGRepresentation(0.75))
        thumbData = std::move(*jpeg);
}

core::Json VHMediaMessage::encodeToNSDict() const
{
    core::Json map = core::Json::object();
    VHMap::put(map, "title", title);
    VHMap::put(map, "description", description);
    VHMap::putBytes(map, "thumbData", thumbData);
    // The object's own map is nested under "mediaObject", and the key is left out when no object
    // is set.
    if (mediaObject)
        map["mediaObject"] = mediaObject->encodeToNSDict();
    return map;
}

void VHMediaMessage::decodeFromNSDict(const core::Json& map)
{
    // These three fields are overwritten even when their keys are absent, which clears earlier
    // values.
    title = VHMap::text(map, "title");
    description = VHMap::text(map, "description");
    thumbData = VHMap::bytes(map, "thumbData");
    const auto& object = core::at(map, "mediaObject");
    // Without a nested map, any existing mediaObject is kept unchanged.
    if (!object.is_object())
        return;
    // Any other number keeps the current mediaObject. If one is set, it then reads this map all
    // the same.
    switch (core::asInt(core::at(object, "mediaType"))) {
    case 1: mediaObject = VHImageObject::object(); break;
    case 2: mediaObject = VHMusicObject::object(); break;
    case 3: mediaObject = VHAppExtendObject::object(); break;
    case 4: mediaObject = VHWebpageObject::object(); break;
    case 5: mediaObject = VHVideoObject::object(); break;
    default: break;
    }
    if (mediaObject)
        mediaObject->decodeFromNSDict(object);
}

bool VHMediaMessage::isValid()
{
    // kind prefixes the reports. For example, a web-page message with a 600-character title
    // reports "webpage title 600 > 512"; without an object the prefix is empty.
    const std::string kind = mediaObject ? mediaObject->kind() : std::string();
    if (title && VHMap::length(*title) > kMaxTitle) {
        report(over(kind + " title", VHMap::length(*title), kMaxTitle), *this);
        return false;
    }
    if (description && VHMap::length(*description) > kMaxDescription) {
        report(over(kind + " description", VHMap::length(*description), kMaxDescription), *this);
        return false;
    }
    if (thumbData && thumbData->size() > kMaxThumbBytes) {
        report(over(kind + " thumbData", thumbData->size(), kMaxThumbBytes), *this);
        return false;
    }
    // An image share also needs a non-empty thumbnail, on top of the object's own data or URL.
    if (std::dynamic_pointer_cast<VHImageObject>(mediaObject) && !VHMap::present(thumbData)) {
        report("image thumbData == nil", *this);
        return false;
    }
    // A message with no media object passes on its own fields alone.
    return mediaObject ? mediaObject->isValid() : true;
}

std::string VHMediaMessage::stringifyToJSONString() const { return "{title:" + orNil(title) + ",desc:" + orNil(description) + "}"; }
