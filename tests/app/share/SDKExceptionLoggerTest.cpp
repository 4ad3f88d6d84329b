/*
 * Checks SDKExceptionLogger, which posts a form report to the feedback service when the share SDK
 * refuses an object or VHAPIManager::log is called. Reports are limited to one in any sixty
 * seconds on the fixture's movable clock. Their text fields arrive GB18030-encoded and are turned
 * back into UTF-8 before comparing. A report with image data is followed by a multipart upload,
 * then by a request linking the returned file id to the report's comment id. Cases drive the
 * logger through public SDK calls, answer through a loopback server and move the clock with
 * advance and holdClockUntil.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "app/share/Classes/APIManager/SDKExceptionLogger.h"
#include "app/share/Classes/APIManager/VHAPIManager.h"
#include "app/share/Classes/APIObject/VHMediaMessage.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Bundle.h"
#include "platform/core/Device.h"
#include "platform/core/PendingWork.h"
#include "testing/ShareFixture.h"

using lmdemo::Reply;

namespace {

const std::string kReport = "/ft/commentInner.fb";
const std::string kUpload = "/ft/file.fb";
const std::string kLink = "/ft/upCmtAttach.fb";

// Turns GB18030 bytes into UTF-8 with ICU; on a conversion error, or for empty input, the result
// is empty. GB18030 output at most doubles in size, so three bytes per input byte is ample. The
// extra 16 leave room for the terminator ucnv_convert writes. Example: "分享" is four GB18030 bytes
// and six UTF-8 bytes, well inside the 28-byte buffer.
std::string fromGB18030(const std::string& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string out(bytes.size() * 3 + 16, '\0');
    const int32_t n = ucnv_convert("utf-8", "gb18030", out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &status);
    // The returned length leaves out the terminator, so resizing to it drops the trailing NUL.
    out.resize(U_SUCCESS(status) && n > 0 ? size_t(n) : 0);
    return out;
}

class SDKExceptionLoggerTest : public lmtest::ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        server.start();
        VHAPIManager::sharedManager().registerApp(kAppKey);
    }

    static SDKExceptionLogger& reporter() { return SDKExceptionLogger::sharedManager(); }
    size_t reports() const { return server.requests("feedback", kReport).size(); }
    // Every report sent so far answered: their time-outs run on the clock the cases move.
    void answered() { holdClockUntil([] { return core::PendingWork::count() == 0; }); }
    // Waits until at least n reports have arrived, then checks for exactly n, so an extra report
    // that got past the limit fails the case.
    void waitForReports(size_t n)
    {
        holdClockUntil([&] { return reports() >= n; });
        EXPECT_EQ(reports(), n);
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(SDKExceptionLoggerTest, AtMostOneReportInAnySixtySeconds)
{
    // Each case logs twice, gap seconds apart, and sent is how many of the two go out. At 30 and
    // at exactly 60 seconds the second is held back; at 61 it is sent.
    struct Case {
        core::Seconds gap;
        size_t sent;
    } cases[] = {{30, 1}, {60, 1}, {61, 2}};
    size_t total = 0;
    for (const auto& c : cases) {
        // A thousand seconds after the previous case's marker, no earlier report still counts
        // against the limit.
        advance(1000);
        VHAPIManager::sharedManager().log("first", nullptr);
        answered();
        advance(c.gap);
        VHAPIManager::sharedManager().log("second", nullptr);
        answered();
        total += c.sent;
        // A report that always goes out marks the end of the case.
        advance(1000);
        VHAPIManager::sharedManager().log("marker", nullptr);
        // For the first case total is 1, so this waits for two reports: "first" and the marker.
        waitForReports(total + 1);
        total += 1;
    }
    std::vector<std::string> reasons;
    for (const auto& r : server.requests("feedback", kReport)) {
        const std::string content = fromGB18030(r.formValue("content"));
        // The content ends with its reason line, so the text after the last colon is the reason
        // alone.
        reasons.push_back(content.substr(content.rfind(':') + 1));
    }
    // Reports travel in parallel, so their order on arrival is not theirs.
    std::sort(reasons.begin(), reasons.end());
    // Three cases give three "first" and three "marker" reasons, plus the single "second" from the
    // 61-second case.
    EXPECT_EQ(reasons, (std::vector<std::string>{"first", "first", "first", "marker", "marker", "marker", "second"}));
}

TEST_F(SDKExceptionLoggerTest, TheFormEscapesEveryValueAndCarriesTheRefusedDataUnlessSwitchedOff)
{
    auto page = VHWebpageObject::object();
    page->webpageUrl = "http://course.example.test/?a=1&b=" + std::string(10240, 'x');
    auto message = VHMediaMessage::message();
    message->mediaObject = page;
    message->thumbData = "thumb";
    message->title = "秘密的标题";
    // The refusal itself sends the report; no log call is made.
    EXPECT_FALSE(message->isValid());
    waitForReports(1);

    const auto request = server.requests("feedback", kReport).front();
    // "cid" travels as the query string, while the fields go in the body.
    EXPECT_EQ(request.query, "cid");
    EXPECT_EQ(request.headers.get("Content-Type"), "application/x-www-form-urlencoded");
    // Every value is escaped: the only separators left are the form's own.
    EXPECT_EQ(std::count(request.body.begin(), request.body.end(), '&'), 5);
    // The five ampersands separate six fields: these three, then title, resolution and content.
    // The URL's own & therefore had to be escaped.
    EXPECT_EQ(request.formValue("feedbackId"), "16025");
    EXPECT_EQ(request.formValue("productId"), "29001");
    EXPECT_EQ(request.formValue("userName"), "ZAZOD");
    // Title, resolution and content are GB18030 bytes, so they are converted before comparing.
    EXPECT_EQ(fromGB18030(request.formValue("title")), "IOS SDK 分享Log分享失败2.2");
    EXPECT_EQ(fromGB18030(request.formValue("resolution")), "750 * 1334; iPhone/" + core::Device::systemVersion() + "; LM课堂/" + core::asText(core::Bundle::main().infoValue("CFBundleVersion")));
    const std::string content = fromGB18030(request.formValue("content"));
    EXPECT_TRUE(content.starts_with("OS:iOS" + core::Device::systemVersion() + "\ndevice:")) << content;
    EXPECT_NE(content.find("\napp:" + kAppKey + ",LM课堂,"), std::string::npos);
    // The data line carries only the start of the URL, cut short and ended with "...".
    EXPECT_NE(content.find("\n sdkversion:2.2\n operation:VHWebpageObject\n data:{webpageUrl:http://course.example.test/?a=1&b=xx"),
              std::string::npos)
        << content;
    // 10274 is the URL's length: 34 characters before the 10240 x's.
    EXPECT_NE(content.find("...\n stacktrace:nil\n reason:webpageUrl 10274 > 10240"), std::string::npos) << content;

    // Switched off, the report names the refusal only.
    reporter().setIncludesUserContent(false);
    // 61 seconds put the first report outside the sixty-second limit.
    advance(61);
    EXPECT_FALSE(message->isValid());
    waitForReports(2);
    const std::string withheld = fromGB18030(server.requests("feedback", kReport).back().formValue("content"));
    // Without user content the data line is gone, and the stack line follows the operation
    // directly.
    EXPECT_NE(withheld.find("\n operation:VHWebpageObject\n stacktrace:nil\n reason:webpageUrl 10274 > 10240"), std::string::npos)
        << withheld;
    EXPECT_EQ(withheld.find("course.example.test"), std::string::npos);

    // Without a related object there is no operation, data or stack line.
    advance(61);
    // A plain log call has no related object.
    VHAPIManager::sharedManager().log("bare", nullptr);
    waitForReports(3);
    const std::string bare = fromGB18030(server.requests("feedback", kReport).back().formValue("content"));
    EXPECT_EQ(bare.find("operation"), std::string::npos);
    EXPECT_TRUE(bare.ends_with("\n sdkversion:2.2\n reason:bare")) << bare;
}

TEST_F(SDKExceptionLoggerTest, TheAttachmentIsUploadedAfterTheTextAndLinkedToIt)
{
    // The report's plain-text reply becomes the comment id that the link request sends back as
    // cid.
    server.reply("POST", "feedback", kReport, Reply::text("cid-77"));
    server.reply("POST", "feedback", kUpload, Reply::json({{"success", true}, {"fileId", "f-9"}}));
    server.reply("POST", "feedback", kLink, Reply::text("ok"));

    auto image = VHImageObject::object();
    // 2 << 20 bytes, 2 MiB, of image data go in the upload whole, as checked below.
    image->imageData = std::string(2 << 20, '\x7f');
    // A 10241-character URL is over the 10240 limit, so the object is refused.
    image->imageUrl = std::string(10241, 'u');
    EXPECT_FALSE(image->isValid());
    // The link request comes last in the chain, so waiting for it waits for the report and the
    // upload too.
    holdClockUntil([&] { return !server.requests("feedback", kLink).empty(); });

    const std::string content = fromGB18030(server.requests("feedback", kReport).front().formValue("content"));
    // "{imageUrl:" takes ten characters, so 1014 u's fill the data value's 1024 before "..." is
    // added.
    EXPECT_NE(content.find("\n operation:VHImageObject\n data:{imageUrl:" + std::string(1024 - 10, 'u') + "...\n"), std::string::npos);
    const auto upload = server.requests("feedback", kUpload).front();
    EXPECT_EQ(upload.query, "op=up");
    EXPECT_EQ(upload.headers.get("Content-Type"), "multipart/form-data; boundary=" + SDKExceptionLogger::kBoundary);
    const auto part = upload.parts.find("Filedata");
    ASSERT_NE(part, upload.parts.end());
    EXPECT_EQ(part->second.fileName, "dddd");
    EXPECT_EQ(part->second.content.size(), size_t(2 << 20));
    const auto link = server.requests("feedback", kLink).front();
    // The link pairs the report's reply, cid-77, with the upload's fileId, f-9.
    EXPECT_EQ(link.formValue("cid"), "cid-77");
    EXPECT_EQ(link.formValue("pictureId"), "f-9");
    EXPECT_EQ(link.formValue("productId"), "29001");

    // An unsuccessful upload is not linked.
    server.reply("POST", "feedback", kUpload, Reply::json({{"success", "true"}, {"fileId", "f-10"}}));
    // The reply now gives success as the string "true" rather than a boolean, and that counts as
    // unsuccessful. The 61 seconds let the next refusal be reported.
    advance(61);
    auto again = VHImageObject::object();
    again->imageData = std::string(16, 'i');
    again->imageUrl = std::string(10241, 'u');
    EXPECT_FALSE(again->isValid());
    holdClockUntil([&] { return server.requests("feedback", kUpload).size() == 2; });
    // The marker report shows the second chain has run its course, yet only the first link was
    // ever sent.
    advance(61);
    VHAPIManager::sharedManager().log("marker", nullptr);
    waitForReports(3);
    EXPECT_EQ(server.requests("feedback", kLink).size(), 1u);
}

TEST_F(SDKExceptionLoggerTest, EachReportKeepsItsOwnAttachmentAndCommentId)
{
    // The first report's attachment waits until the second report has gone all the way through.
    // Each wait stays within a time-out: the reply comes half a minute later, the upload it starts
    // is answered once the second report is done.
    server.route("POST", "feedback", kReport, [](const lmdemo::RecordedRequest& r) {
        // The first message's report is recognised by its reason: a 1025-character description is
        // over 1024.
        const bool first = fromGB18030(r.formValue("content")).ends_with("reason:image description 1025 > 1024");
        Reply reply = Reply::text(first ? "cid-first" : "cid-second");
        // This held reply waits for server.release(), which the case calls thirty seconds later.
        if (first)
            reply.holdAfter = 0;
        return reply;
    });
    server.route("POST", "feedback", kUpload, [](const lmdemo::RecordedRequest& r) {
        const auto part = r.parts.find("Filedata");
        // The file id carries the upload's size, 16 or 32, so each link shows whose thumbnail it
        // names.
        const size_t size = part == r.parts.end() ? 0 : part->second.content.size();
        Reply reply = Reply::json({{"success", true}, {"fileId", "f-" + std::to_string(size)}});
        // Only the first message's 16-byte thumbnail upload is held.
        if (size == 16)
            reply.holdAfter = 0;
        return reply;
    });
    server.reply("POST", "feedback", kLink, Reply::text("ok"));

    auto first = VHMediaMessage::message();
    first->mediaObject = VHImageObject::object();
    first->description = std::string(1025, 'd');
    first->thumbData = std::string(16, 't');
    EXPECT_FALSE(first->isValid());
    holdClockUntil([&] { return reports() == 1; });
    // Releasing the first report's reply starts its 16-byte upload, which is then held in turn.
    advance(30);
    server.release();
    holdClockUntil([&] { return server.requests("feedback", kUpload).size() == 1; });

    // 30 plus 31 is 61 seconds after the first report, past the limit, so the second refusal is
    // reported.
    advance(31);
    auto second = VHMediaMessage::message();
    second->mediaObject = VHImageObject::object();
    // A 513-character title makes the second message invalid.
    second->title = std::string(513, 'x');
    second->thumbData = std::string(32, 't');
    EXPECT_FALSE(second->isValid());
    // The second chain completes while the first one's upload is still held.
    holdClockUntil([&] { return server.requests("feedback", kLink).size() == 1; });

    server.release();
    holdClockUntil([&] { return server.requests("feedback", kLink).size() == 2; });
    std::vector<std::pair<std::string, std::string>> links;
    for (const auto& r : server.requests("feedback", kLink))
        links.emplace_back(r.formValue("cid"), r.formValue("pictureId"));
    // The second report's link arrives first, and each link pairs its own comment id with its own
    // file id.
    EXPECT_EQ(links, (std::vector<std::pair<std::string, std::string>>{{"cid-second", "f-32"}, {"cid-first", "f-16"}}));
}
