/*
 * Checks the validity rules of the share message and its media objects, the refusal lines they
 * report, their map round trip and thumbnail encoding. The two table tests run the same way: each
 * case clears the fixture's collected lines, builds an object, compares isValid with the expected
 * answer, then requires the collected refusals to be exactly the one expected line, or none. The
 * later tests encode a message to a JSON map and decode it into a fresh message to see what
 * survives.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/share/Classes/APIObject/VHMediaMessage.h"
#include "platform/ui/Image.h"
#include "testing/ShareFixture.h"

namespace {

// Supplies clearLines and refusals, which every table case calls before and after isValid.
class VHMediaMessageTest : public lmtest::ShareFixture {};

// Single-byte characters, so byte length and character length agree; the limit cases rely on this
// to land exactly on a boundary.
std::string chars(size_t n) { return std::string(n, 'a'); }

// Concatenates text n times; with a multibyte character such as "课" (three UTF-8 bytes) the result
// has n characters but 3n bytes, which is how the webpage case shows the limit counts characters.
std::string repeated(const std::string& text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += text;
    return out;
}

} // namespace

TEST_F(VHMediaMessageTest, MediaObjectsAtTheirLimits)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<VHMediaObject>()> make;
        bool valid;
        std::string refusal; // "" when none is reported
    };
    // Lengths are chosen one either side of each limit: 10240 characters for addresses, 10485760
    // bytes for file and image data. Card and empty audio objects refuse without reporting any
    // line, and an app object with extInfo but no fileData is valid even with an over-long url.
    const Case cases[] = {
        {"page at 10240", [] { auto o = VHWebpageObject::object(); o->webpageUrl = chars(10240); return o; }, true, ""},
        {"page at 10241", [] { auto o = VHWebpageObject::object(); o->webpageUrl = chars(10241); return o; }, false,
         "VHWebpageObject webpageUrl 10241 > 10240"},
        {"page empty", [] { auto o = VHWebpageObject::object(); o->webpageUrl = ""; return o; }, false, "VHWebpageObject webpageUrl nil!"},
        {"page counts characters, not bytes", [] { auto o = VHWebpageObject::object(); o->webpageUrl = repeated("课", 10240); return o; }, true, ""},
        {"music only low-band data", [] { auto o = VHMusicObject::object(); o->musicLowBandDataUrl = "http://m"; return o; }, true, ""},
        {"music none", [] { return VHMusicObject::object(); }, false, "VHMusicObject musicLowBandDataUrl == nil!"},
        {"music last too long", [] { auto o = VHMusicObject::object(); o->musicUrl = chars(10241); o->musicLowBandDataUrl = chars(10241); return o; }, false,
         "VHMusicObject musicLowBandDataUrl 10241 > 10240"},
        {"app url long, extInfo short", [] { auto o = VHAppExtendObject::object(); o->url = chars(10241); o->extInfo = "x"; return o; }, true, ""},
        {"app nothing", [] { return VHAppExtendObject::object(); }, false, "VHAppExtendObject fileData == nil!"},
        {"app file too big", [] { auto o = VHAppExtendObject::object(); o->extInfo = chars(2049); o->fileData = chars(10485761); return o; }, false,
         "VHAppExtendObject fileData 10485761 > 10485760"},
        {"video none", [] { return VHVideoObject::object(); }, false, "VHVideoObject videoLowBandUrl == nil"},
        {"video low band", [] { auto o = VHVideoObject::object(); o->videoLowBandUrl = "http://v"; return o; }, true, ""},
        {"image none", [] { return VHImageObject::object(); }, false, "VHImageObject imageUrl & imageData == nil"},
        {"image data at limit", [] { auto o = VHImageObject::object(); o->imageData = chars(10485760); return o; }, true, ""},
        {"image data over", [] { auto o = VHImageObject::object(); o->imageData = chars(10485761); return o; }, false,
         "VHImageObject imageData 10485761 > 10485760"},
        {"image url over", [] { auto o = VHImageObject::object(); o->imageData = "x"; o->imageUrl = chars(10241); return o; }, false,
         "VHImageObject imagUrl 10241 > 10240"},
        {"card without id", [] { return VHPACardObject::object(); }, false, ""},
        {"audio with a duration", [] { auto o = VHPAAudioObject::object(); o->audioDuration = 1; return o; }, true, ""},
        {"audio empty", [] { return VHPAAudioObject::object(); }, false, ""},
    };
    // Clearing first keeps a refusal logged by an earlier case from being counted against this
    // one.
    for (const auto& c : cases) {
        clearLines();
        EXPECT_EQ(c.make()->isValid(), c.valid) << c.name;
        const auto reported = refusals();
        // Comparing whole vectors also catches a second line; in "music last too long" both
        // addresses are over, yet only the low-band one may be reported.
        EXPECT_EQ(reported, c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal}) << c.name;
    }
}

TEST_F(VHMediaMessageTest, MessageLimitsComeBeforeTheObjectsAndNameItsKind)
{
    struct Case {
        const char* name;
        std::function<void(VHMediaMessage&)> fill;
        bool valid;
        std::string refusal;
    };
    // Message limits are 512 for title, 1024 for description and 65536 bytes for thumbData. The
    // refusal names the object's kind, so with no object the kind is empty and the line has two
    // spaces.
    const Case cases[] = {
        {"title at 512", [](auto& m) { m.title = chars(512); }, true, ""},
        {"title at 513", [](auto& m) { m.title = chars(513); }, false, "VHMediaMessage webpage title 513 > 512"},
        {"description at 1025", [](auto& m) { m.description = chars(1025); }, false, "VHMediaMessage webpage description 1025 > 1024"},
        {"thumbnail over 64 KiB", [](auto& m) { m.thumbData = chars(65537); }, false, "VHMediaMessage webpage thumbData 65537 > 65536"},
        {"image without thumbnail", [](auto& m) { auto o = VHImageObject::object(); o->imageUrl = "http://i"; m.mediaObject = o; }, false,
         "VHMediaMessage image thumbData == nil"},
        {"image with thumbnail", [](auto& m) { auto o = VHImageObject::object(); o->imageUrl = "http://i"; m.mediaObject = o; m.thumbData = "t"; }, true, ""},
        {"no object, long title", [](auto& m) { m.mediaObject.reset(); m.title = chars(513); }, false, "VHMediaMessage  title 513 > 512"},
        {"no object", [](auto& m) { m.mediaObject.reset(); }, true, ""},
        {"object refused", [](auto& m) { m.mediaObject = VHWebpageObject::object(); }, false, "VHWebpageObject webpageUrl nil!"},
    };
    // Each case starts from a message holding a valid webpage object, so the only refusal possible
    // is the one the case's fill introduces.
    for (const auto& c : cases) {
        clearLines();
        auto message = VHMediaMessage::message();
        auto page = VHWebpageObject::object();
        page->webpageUrl = "http://course.example.test/";
        message->mediaObject = page;
        c.fill(*message);
        EXPECT_EQ(message->isValid(), c.valid) << c.name;
        EXPECT_EQ(refusals(), c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal}) << c.name;
    }
}

TEST_F(VHMediaMessageTest, MapsRoundTripAndPublicAccountItemsDecodeAsMusicOrNothing)
{
    auto message = VHMediaMessage::message();
    message->title = "标题";
    // The length argument is needed because the literal contains a NUL byte, which would otherwise
    // end the string after zero characters.
    message->thumbData = std::string("\x00\xff", 2);
    auto app = VHAppExtendObject::object();
    app->url = "lm://root";
    app->fileData = std::string(10, '\0');
    message->mediaObject = app;

    const auto map = message->encodeToNSDict();
    // An unset description is left out of the map rather than written as empty.
    EXPECT_FALSE(map.contains("description"));
    // The object's map must start with its mediaType key.
    EXPECT_EQ(map["mediaObject"].begin().key(), "mediaType");
    auto back = VHMediaMessage::message();
    back->decodeFromNSDict(map);
    // Re-encoding the decoded copy must reproduce the map exactly, binary fields included.
    EXPECT_EQ(back->encodeToNSDict(), map);
    // Unset fields print as nil in the text form.
    EXPECT_EQ(back->stringifyToJSONString(), "{title:标题,desc:nil}");
    EXPECT_EQ(back->mediaObject->stringifyToJSONString(), "{url:lm://root,extInfo:nil}");

    // A public-account audio item travels as a music object with no music fields; a card as nothing.
    auto audio = VHPAAudioObject::object();
    audio->paID = "pa";
    audio->audioDuration = 3;
    message->mediaObject = audio;
    back = VHMediaMessage::message();
    back->decodeFromNSDict(message->encodeToNSDict());
    auto music = std::dynamic_pointer_cast<VHMusicObject>(back->mediaObject);
    ASSERT_TRUE(music);
    // Every music field must be unset, since the audio object fills none of them.
    EXPECT_FALSE(music->musicUrl || music->musicDataUrl || music->musicLowBandUrl || music->musicLowBandDataUrl);

    message->mediaObject = VHPACardObject::object();
    back = VHMediaMessage::message();
    back->decodeFromNSDict(message->encodeToNSDict());
    // A card object encodes to nothing that decodes back into an object.
    EXPECT_FALSE(back->mediaObject);

    // Values of the wrong kind read as absent.
    back->decodeFromNSDict(core::Json{{"title", 5}, {"thumbData", "not bytes"}, {"mediaObject", {{"mediaType", 4}, {"webpageUrl", true}}}});
    EXPECT_FALSE(back->title || back->thumbData);
    EXPECT_FALSE(std::dynamic_pointer_cast<VHWebpageObject>(back->mediaObject)->webpageUrl);
}

TEST_F(VHMediaMessageTest, ThumbImageBecomesJPEG)
{
    auto message = VHMediaMessage::message();
    // A null image leaves thumbData unset instead of storing empty data.
    message->setThumbImage(nullptr);
    EXPECT_FALSE(message->thumbData);
    message->setThumbImage(ui::Image::filled(ui::Color::hex(0x336699), {20, 20}));
    ASSERT_TRUE(message->thumbData);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_TRUE(message->thumbData->starts_with("\xFF\xD8"));
    // The bytes must also decode back into an image, not merely carry the marker.
    EXPECT_TRUE(ui::Image::fromData(*message->thumbData));
}
