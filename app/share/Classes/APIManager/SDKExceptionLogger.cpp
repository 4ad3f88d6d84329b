/*
 * Sends reports of failed sharing to a feedback service as GB 18030 form posts. send assembles
 * device, app and reason details and passes them to feedBack, which lets at most one report per
 * minute through. When the report carries an attachment small enough to send, a PendingReport
 * chains three requests, each started from the previous reply's completion. First the text post,
 * whose reply is a case id; then a multipart upload of the attachment; then a post linking the
 * uploaded file's id to that case. An error, empty reply or mismatched stage returns the chain to
 * Idle.
 */
#include "app/share/Classes/APIManager/SDKExceptionLogger.h"

#include <cmath>
#include <memory>

#include <unicode/ucnv.h>

#include "app/Classes/Settings/LMSettings.h"
#include "app/share/Classes/APIObject/VHReportable.h"
#include "platform/core/Assert.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/ui/Screen.h"

namespace {

const std::string kVersion = "2.2";

std::string convert(const char* to, const char* from, const std::string& text)
{
    if (text.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // GB 18030 needs at most four bytes per character, UTF-8 at most three per GB 18030 byte pair.
    std::string out(text.size() * 4 + 16, '\0');
    // ucnv_convert answers the number of bytes written. On any failure, including a buffer too
    // small, an empty text is returned rather than partial output.
    const int32_t n = ucnv_convert(to, from, out.data(), int32_t(out.size()), text.data(), int32_t(text.size()), &status);
    if (U_FAILURE(status) || n < 0)
        return {};
    out.resize(size_t(n));
    return out;
}

std::string toGB18030(const std::string& utf8) { return convert("gb18030", "utf-8", utf8); }
std::string fromGB18030(const std::string& bytes) { return convert("utf-8", "gb18030", bytes); }

// Percent-escapes a form value after encoding it in GB 18030; only unreserved characters stay.
std::string escaped(const std::string& utf8) { return net::percentEncode(toGB18030(utf8)); }

// A report stays a short form post: fields of up to 10240 characters are cut.
std::string clipped(const std::string& utf8)
{
    constexpr size_t kMaxData = 1024;
    if (utf8.size() <= kMaxData)
        return utf8;
    size_t end = kMaxData;
    // Steps back over UTF-8 continuation bytes so no character is split. If byte 1024 continues a
    // two-byte character that began at byte 1023, the cut falls at 1023 and "..." follows.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.substr(0, end) + "...";
}

std::string info(const char* key) { return core::asText(core::Bundle::main().infoValue(key)); }

std::string address(const std::string& path) { return LMSettings::shared().hostRoot("shareFeedbackRoot").url() + path; }

net::HttpRequest formPost(const std::string& path, const std::string& body)
{
    net::HttpRequest request;
    request.method = "POST";
    request.url = address(path);
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body = body;
    return request;
}

void post(net::HttpRequest request, net::Completion completion)
{
    net::HttpOperation::create(std::move(request), {net::ReplyKind::Text, {}}, std::move(completion))->start();
}

// One report with an attachment, from its text's reply through the upload to the link.
struct PendingReport : std::enable_shared_from_this<PendingReport> {
    enum Status : unsigned long { Idle = 0, TextPosted = 1, Uploading = 2 };
    Status status = Idle;
    std::string file;
    std::string cid;

    void failed()
    {
        core::log("\nfeed back error : status: " + std::to_string(status));
        status = Idle;
    }

    void answered(const std::shared_ptr<net::HttpOperation>& op, const std::optional<net::Error>& error, Status expected,
                  const std::string& path)
    {
        if (error) {
            failed();
            return;
        }
        const std::string& body = op->response().body;
        // A reply is acted on only when it belongs to the stage in progress and came from that
        // stage's address. Otherwise the chain resets to Idle without a log line.
        if (body.empty() || status != expected || op->request().url != address(path)) {
            status = Idle;
            return;
        }
        if (expected == TextPosted) {
            // The text post's reply, decoded from GB 18030, is the case id that the uploaded file
            // is later linked to.
            cid = fromGB18030(body);
            upload();
            return;
        }
        const auto reply = core::parseJson(fromGB18030(body));
        // The upload counts only when "success" is a true boolean. Either way the attachment is
        // dropped and the chain ends.
        if (reply && core::at(*reply, "success").is_boolean() && core::at(*reply, "success").get<bool>())
            link(core::asText(core::at(*reply, "fileId")));
        file.clear();
        status = Idle;
    }

    void upload()
    {
        status = Uploading;
        net::HttpRequest request;
        request.method = "POST";
        request.url = address(SDKExceptionLogger::kUploadPath);
        request.timeout = 60;
        request.headers.set("Content-Type", "multipart/form-data; boundary=" + SDKExceptionLogger::kBoundary);
        request.headers.set("Cache-Control", "no-cache");
        request.body = "\r\n--" + SDKExceptionLogger::kBoundary + "\r\n" +
                       "Content-Disposition: form-data; name=\"Filedata\"; filename=\"dddd\"\r\n" +
                       "Content-Type: application/octet-stream; charset=UTF-8\r\n\r\n" + file + "\r\n--" +
                       SDKExceptionLogger::kBoundary + "--\r\n";
        // The completion holds a strong reference, which keeps the report alive while the upload
        // is in flight.
        auto self = shared_from_this();
        post(std::move(request), [self](auto& op, auto&, auto& error) { self->answered(op, error, Uploading, SDKExceptionLogger::kUploadPath); });
    }

    void link(const std::string& fileId) const
    {
        // The escaped values are already ASCII, so converting the assembled form leaves them
        // unchanged. The link's reply is not read.
        post(formPost(SDKExceptionLogger::kLinkPath, toGB18030("cid=" + escaped(cid) + "&productId=29001&pictureId=" + escaped(fileId))), {});
    }
};

} // namespace

SDKExceptionLogger& SDKExceptionLogger::sharedManager()
{
    return core::ProcessLocal<SDKExceptionLogger>::get();
}

void SDKExceptionLogger::send(const std::string& reason, const VHReportable* relatedObject, const std::string& appID, bool fromWap)
{
    LM_ASSERT_MAIN();
    // Recorded before feedBack runs, so that feedBackContent picks the matching title.
    m_isFromWap = fromWap;
    std::string text = "OS:iOS" + core::Device::systemVersion() + "\ndevice:" + core::Device::machine() + "\napp:" + appID + "," +
                       info("CFBundleDisplayName") + "," + info("CFBundleVersion") + "\n sdkversion:" + kVersion;
    std::optional<std::string> attachment;
    if (relatedObject) {
        text += "\n operation:" + relatedObject->className();
        // The refused data and its image, unless a deployment keeps what is shared on the device.
        if (m_includesUserContent) {
            text += "\n data:" + clipped(relatedObject->stringifyToJSONString());
            attachment = relatedObject->reportAttachment();
        }
        text += "\n stacktrace:nil";
        core::log("sdk error: " + relatedObject->className() + " " + reason);
    }
    text += "\n reason:" + reason;
    feedBack(text, attachment);
}

void SDKExceptionLogger::feedBack(const std::string& text, const std::optional<std::string>& file)
{
    LM_ASSERT_MAIN();
    const auto now = static_cast<int64_t>(std::floor(core::now()));
    // More than 60 whole seconds must have passed since the last sent report. With a last report
    // at 1000, a call at 1060 is dropped and one at 1061 goes out. Dropped reports are not queued.
    if (now <= m_lastLogTimestamp + 60)
        return;
    m_lastLogTimestamp = now;
    const std::string body = feedBackContent(text);
    // Without an attachment, or with one of kMaxAttachmentBytes or more, only the text is posted
    // and its reply is ignored.
    if (!file || int64_t(file->size()) >= kMaxAttachmentBytes) {
        post(formPost(kReportPath, body), {});
        return;
    }
    auto report = std::make_shared<PendingReport>();
    report->file = *file;
    // The status is set before posting so that the reply handler's expected-stage check matches.
    report->status = PendingReport::TextPosted;
    post(formPost(kReportPath, body),
         [report](auto& op, auto&, auto& error) { report->answered(op, error, PendingReport::TextPosted, kReportPath); });
}

std::string SDKExceptionLogger::feedBackContent(const std::string& text) const
{
    LM_ASSERT_MAIN();
    const auto& screen = ui::Screen::main();
    const auto size = screen.bounds().size;
    // The size is in pixels, points times scale: 375 by 667 at scale 2 gives "750 * 1334".
    const std::string resolution = std::to_string(int(size.width * screen.scale())) + " * " +
                                   std::to_string(int(size.height * screen.scale())) + "; " + core::Device::model() + "/" +
                                   core::Device::systemVersion() + "; " + info("CFBundleDisplayName") + "/" + info("CFBundleVersion");
    const std::string title = std::string(m_isFromWap ? "wap分享Log" : "IOS SDK 分享Log") + "分享失败" + kVersion;
    return toGB18030("feedbackId=16025&productId=29001&userName=ZAZOD&title=" + escaped(title) + "&content=" + escaped(text) +
                     "&resolution=" + escaped(resolution));
}
