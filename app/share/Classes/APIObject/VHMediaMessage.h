/*
 * Declares the share message, the media-object classes it can carry, and the VHMap helpers they
 * use to read and write maps. Each media object encodes, decodes and validates itself, and names
 * itself to the failure reporter through VHReportable. VHMediaMessage holds one object through a
 * shared_ptr and calls into it for each of those three steps. Every field is optional, so a field
 * that is not set is left out of the map, which keeps it apart from an empty one. The image object
 * and the message hand their raw bytes to reports through reportAttachment.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/share/Classes/APIObject/VHReportable.h"
#include "platform/core/Json.h"

namespace ui {
class Image;
}

// Absent and present-but-empty differ in the exchange maps: an absent field leaves its key out.
using VHText = std::optional<std::string>;
using VHBytes = std::optional<std::string>;

// Helpers every exchanged object uses to read and write its map; values of the wrong kind read as absent.
namespace VHMap {
VHText text(const core::Json& map, const char* key);
VHBytes bytes(const core::Json& map, const char* key);
// An absent value writes no key; a present empty string is written.
void put(core::Json& map, const char* key, const VHText& text);
void putBytes(core::Json& map, const char* key, const VHBytes& bytes);
// Characters (code points) of a UTF-8 text.
size_t length(const std::string& text);
// This is false both for absent and for empty text.
bool present(const VHText& text);
}

// The one media object of a share message. The library reports why an object is refused.
class VHMediaObject : public VHReportable {
public:
    virtual core::Json encodeToNSDict() const = 0;
    // Implementations overwrite every field they read, setting absent keys to nullopt.
    virtual void decodeFromNSDict(const core::Json& map) = 0;
    // This is not const. Failures are reported, mostly through VHAPIManager's log.
    virtual bool isValid() = 0;
    // The word reports use for a message holding this object ("" for the public-account items).
    virtual std::string kind() const { return {}; }
};

class VHImageObject : public VHMediaObject {
public:
    // The message's decoder calls these factories to create the object that a mediaType number
    // names.
    static std::shared_ptr<VHImageObject> object() { return std::make_shared<VHImageObject>(); }
    // This is limited to 10485760 bytes and is attached to reports whole.
    VHBytes imageData;
    VHText imageUrl;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override;
    std::string kind() const override { return "image"; }
    std::string className() const override { return "VHImageObject"; }
    std::string stringifyToJSONString() const override;
    std::optional<std::string> reportAttachment() const override { return imageData; }
};

class VHMusicObject : public VHMediaObject {
public:
    static std::shared_ptr<VHMusicObject> object() { return std::make_shared<VHMusicObject>(); }
    // Any one of these, non-empty and within 10240 characters, makes the object valid.
    VHText musicUrl, musicDataUrl, musicLowBandUrl, musicLowBandDataUrl;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override;
    std::string kind() const override { return "music"; }
    std::string className() const override { return "VHMusicObject"; }
    std::string stringifyToJSONString() const override;
};

class VHAppExtendObject : public VHMediaObject {
public:
    static std::shared_ptr<VHAppExtendObject> object() { return std::make_shared<VHAppExtendObject>(); }
    VHText url, extInfo;
    // Checked in bytes, unlike url and extInfo.
    VHBytes fileData;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override;
    std::string kind() const override { return "appExtend"; }
    std::string className() const override { return "VHAppExtendObject"; }
    std::string stringifyToJSONString() const override;
};

class VHWebpageObject : public VHMediaObject {
public:
    static std::shared_ptr<VHWebpageObject> object() { return std::make_shared<VHWebpageObject>(); }
    VHText webpageUrl;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override;
    std::string kind() const override { return "webpage"; }
    std::string className() const override { return "VHWebpageObject"; }
    std::string stringifyToJSONString() const override;
};

class VHVideoObject : public VHMediaObject {
public:
    static std::shared_ptr<VHVideoObject> object() { return std::make_shared<VHVideoObject>(); }
    VHText videoUrl, videoLowBandUrl;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override;
    std::string kind() const override { return "video"; }
    std::string className() const override { return "VHVideoObject"; }
    std::string stringifyToJSONString() const override;
};

class VHPAAudioObject : public VHMediaObject {
public:
    static std::shared_ptr<VHPAAudioObject> object() { return std::make_shared<VHPAAudioObject>(); }
    VHText paID, iconURL, audioURL;
    // Only a JSON number decodes into this; a value of 1 or more alone makes the object valid.
    std::optional<int64_t> audioDuration;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override;
    // There is no kind override, so report prefixes for a message holding this object are empty.
    std::string className() const override { return "VHPAAudioObject"; }
};

class VHPACardObject : public VHMediaObject {
public:
    static std::shared_ptr<VHPACardObject> object() { return std::make_shared<VHPACardObject>(); }
    VHText paID;

    core::Json encodeToNSDict() const override;
    void decodeFromNSDict(const core::Json& map) override;
    bool isValid() override;
    std::string className() const override { return "VHPACardObject"; }
};

// A share's content: title, description, thumbnail and one media object.
class VHMediaMessage : public VHReportable {
public:
    // Title and description are counted in code points, and the thumbnail in bytes (64 KiB).
    static constexpr size_t kMaxTitle = 512, kMaxDescription = 1024, kMaxThumbBytes = 65536;

    static std::shared_ptr<VHMediaMessage> message() { return std::make_shared<VHMediaMessage>(); }

    VHText title, description;
    VHBytes thumbData;
    // This may be null; the message then validates on its own fields alone.
    std::shared_ptr<VHMediaObject> mediaObject;

    // The JPEG (quality 0.75) of the image becomes the thumbnail; nothing changes when it fails.
    void setThumbImage(const std::shared_ptr<ui::Image>& image);

    // These are not virtual, since the message is not a media object; encodeToNSDict nests the
    // object's map inside its own.
    core::Json encodeToNSDict() const;
    void decodeFromNSDict(const core::Json& map);
    bool isValid();
    std::string className() const override { return "VHMediaMessage"; }
    std::string stringifyToJSONString() const override;
    std::optional<std::string> reportAttachment() const override { return thumbData; }
};
