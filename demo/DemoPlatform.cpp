#include "demo/DemoPlatform.h"

#include <functional>

#include "demo/DemoLessons.h"
#include "platform/core/Crypto.h"
#include "platform/core/File.h"
#include "platform/core/Gzip.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/TextLayout.h"

namespace lmdemo {

namespace {

struct ImageKind {
    const char* prefix;
    ui::Size size;
    double fontSize;
};

// Sizes in points at scale 2, as the cards and tiles show them.
const ImageKind kKinds[] = {{"banner-", {375, 145}, 26}, {"topic-", {178, 65}, 18}, {"course-", {110, 84}, 15},
                            {"avatar-", {60, 60}, 26},   {"cover-", {375, 229}, 28}};

const char* titleFor(const std::string& name)
{
    static const std::pair<const char*, const char*> titles[] = {
        {"banner-spring", "春季开学季 全场好课"}, {"banner-ielts", "雅思7分冲刺"}, {"banner-kaoyan", "考研英语全程班"},
        {"banner-free", "免费公开课 每晚直播"}, {"topic-english", "英语学习"}, {"topic-kaoyan", "考研专区"},
        {"topic-cet", "四六级"}, {"topic-abroad", "出国留学"}, {"topic-career", "职场提升"}, {"topic-special", "精品专题"},
        {"avatar-learner", "墨"}, {"avatar-wang", "王"}, {"avatar-li", "李"}, {"avatar-zhao", "赵"},
        {"avatar-chen", "陈"}, {"avatar-sato", "佐"}, {"avatar-zhou", "周"}};
    for (auto [key, title] : titles)
        if (name == key)
            return title;
    return "好课";
}

// Recordings of a course detail named like a served lesson video take its address, size and digest.
void fillServedRecords(core::Json& detail, const core::Json& served)
{
    // The member of an object, or null when there is no such member of that kind.
    auto member = [](core::Json& parent, const char* key, bool array) -> core::Json* {
        if (!parent.is_object() || !parent.contains(key))
            return nullptr;
        core::Json& child = parent[key];
        return (array ? child.is_array() : child.is_object()) ? &child : nullptr;
    };
    core::Json* data = member(detail, "data", false);
    core::Json* tabs = data ? member(*data, "schedule", true) : nullptr;
    if (!tabs)
        return;
    for (auto& tab : *tabs)
        if (core::Json* chapters = member(tab, "subList", true))
            for (auto& chapter : *chapters)
                if (core::Json* entries = member(chapter, "subList", true))
                    for (auto& entry : *entries) {
                        core::Json* lesson = member(entry, "lesson", false);
                        core::Json* record = lesson ? member(*lesson, "recordInfo", false) : nullptr;
                        for (const auto& video : served)
                            if (record && core::at(*record, "name") == video["name"])
                                record->update(video);
                    }
}

} // namespace

DemoPlatform::DemoPlatform(std::filesystem::path dataDir)
    : m_dataDir(std::move(dataDir))
    , m_coins(std::make_unique<DemoCoins>(m_dataDir / "coins.json"))
{
}

std::filesystem::path DemoPlatform::defaultDataDir()
{
    return LM_DEMO_DIR;
}

void DemoPlatform::serveJson(const std::string& method, const std::string& role, const std::string& path, const std::string& file)
{
    auto text = core::File::read(m_dataDir / file);
    m_server.reply(method, role, path, Reply::text(text.value_or("{}"), "application/json"));
}

void DemoPlatform::serveFile(const std::string& role, const std::string& path, const std::string& file, const std::string& contentType)
{
    if (auto text = core::File::read(m_dataDir / file))
        m_server.reply("GET", role, path, Reply::text(std::move(*text), contentType));
}

DemoLearner DemoPlatform::learner() const
{
    const auto text = core::File::read(m_dataDir / "learner.json");
    const auto data = text ? core::parseJson(*text) : std::nullopt;
    if (!data || !data->is_object())
        return {};
    auto field = [&](const char* key) { return core::asText(core::at(*data, key)); };
    return {field("mail"), field("password"), field("id"), field("nickname"), field("mobile"), field("avatar")};
}

std::string DemoPlatform::imageBytes(const std::string& name) const
{
    const ImageKind* kind = nullptr;
    for (const auto& k : kKinds)
        if (name.rfind(k.prefix, 0) == 0)
            kind = &k;
    if (!kind || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
        return {};

    // A colour from the name, so every picture differs but stays the same between runs.
    static const uint32_t palette[] = {0x09BC64, 0x2D8CF0, 0xFF8A3D, 0xE0465E, 0x7A5AF8, 0x13A8A8, 0xF5B50A, 0x3E64FF};
    const ui::Color top = ui::Color::hex(palette[std::hash<std::string>()(name) % std::size(palette)]);
    const ui::Color bottom = ui::Color::rgb(top.r * 0.75, top.g * 0.75, top.b * 0.75);

    ui::ImageRenderer r(kind->size, true, 2);
    auto& ctx = r.context();
    const int bands = 24;
    for (int i = 0; i < bands; ++i) {
        const double t = double(i) / bands;
        ctx.setFillColor(ui::Color::rgb(top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t));
        ctx.fillRect({{0, kind->size.height * t}, {kind->size.width, kind->size.height / bands + 1}});
    }
    ctx.setFillColor(ui::Color::rgb(1, 1, 1, 0.18));
    ctx.beginPath();
    ctx.addEllipse({{kind->size.width * 0.62, -kind->size.height * 0.4}, {kind->size.width * 0.6, kind->size.height * 1.3}});
    ctx.fillPath();

    std::string title = titleFor(name);
    if (name.rfind("course-", 0) == 0)
        title = "课程 " + name.substr(7);
    else if (name.rfind("cover-", 0) == 0)
        title = "课程 " + name.substr(6);
    ui::AttributedString text(title, {{ui::attr::Font, ui::Font::boldSystemFont(kind->fontSize)},
                                      {ui::attr::ForegroundColor, ui::Color::white()}});
    const ui::Size box = ui::TextLayout::measure(text, kind->size);
    ui::TextLayout layout(text, kind->size);
    layout.draw(ctx, {(kind->size.width - box.width) / 2, (kind->size.height - box.height) / 2});

    const auto file = core::Paths::caches() / ("demo-" + name + ".png");
    if (!r.image()->writePNG(file))
        return {};
    return core::File::read(file).value_or("");
}

void DemoPlatform::start()
{
    m_server.start();
    serveJson("GET", "course", "/course/app/index.json", "index.json");
    m_server.route("GET", "course", "/demo/images/*", [this](const RecordedRequest& request) {
        std::string name = request.path.substr(std::string("/demo/images/").size());
        if (name.size() > 4 && name.ends_with(".png"))
            name.resize(name.size() - 4);
        std::string bytes = imageBytes(name);
        if (bytes.empty())
            return Reply::text("not found", "text/plain", 404);
        return Reply::text(std::move(bytes), "image/png");
    });
    // One course detail per file, "detail-<courseId>.json"; only a plain number names a file.
    m_server.route("GET", "course", "/course/app/detail.json", [this](const RecordedRequest& request) {
        const std::string id = request.param("courseId");
        const bool number = !id.empty() && id.size() <= 12 && id.find_first_not_of("0123456789") == std::string::npos;
        auto text = number ? core::File::read(m_dataDir / ("detail-" + id + ".json")) : std::nullopt;
        auto reply = text ? core::parseJson(*text) : std::nullopt;
        if (!reply)
            return Reply::json(core::Json{{"data", nullptr}, {"error", "课程不存在"}});
        // A designed introduction page, where there is one, replaces the reply's plain text.
        if (auto intro = core::File::read(m_dataDir / "web" / ("intro-" + id + ".html")); intro && (*reply)["data"].is_object())
            (*reply)["data"]["courseIntroduction"] = *intro;
        fillServedRecords(*reply, m_lessonRecords);
        m_signUp.markBought(*reply, id);
        return Reply::json(*reply);
    });
    // The hosted analytics receiver takes every batch.
    m_server.reply("POST", "analytics", "/hosted/collect", Reply::json(core::Json{{"success", true}}));
    // The share library's feedback service: a comment id for a report, a file id for an upload.
    m_server.reply("POST", "feedback", "/ft/commentInner.fb", Reply::text("demo-comment"));
    m_server.reply("POST", "feedback", "/ft/file.fb", Reply::json(core::Json{{"success", true}, {"fileId", "demo-file"}}));
    m_server.reply("POST", "feedback", "/ft/upCmtAttach.fb", Reply::text("ok"));
    if (DemoLearner one = learner(); !one.mail.empty()) {
        m_accounts = std::make_unique<DemoAccountServer>(m_server, std::vector<DemoLearner>{std::move(one)});
        m_accounts->start();
    }
    m_broker.start();
    m_broker.servePush("", {});
    // The push operator's address discovery names the loopback broker.
    m_server.reply("GET", "push", "/dns/publicIps", Reply::json(core::Json{{"publicIps", {"127.0.0.1"}}}));
    serveFile("passport", "/reg/regClient.jsp", "passport/register.html", "text/html; charset=utf-8");
    serveFile("passport", "/getpasswd/RetakePassword.jsp", "passport/password.html", "text/html; charset=utf-8");
    // The web pages: banners and topic cards, the introductions' styles, and the parcel-tracking
    // site's page under the foreign host.
    for (const char* sheet : {"intro.css", "page.css"})
        serveFile("course", std::string("/demo/web/") + sheet, std::string("web/") + sheet, "text/css");
    serveFile("course", "/activity/spring.html", "web/spring.html", "text/html; charset=utf-8");
    serveFile("course", "/activity/free.html", "web/free.html", "text/html; charset=utf-8");
    serveFile("course", "/topic/special.html", "web/special.html", "text/html; charset=utf-8");
    serveFile("foreign", "/index_all.html", "web/tracking.html", "text/html; charset=utf-8");
    serveAccountServices();
    serveLessons();
    serveLive();
    serveMyCourses();
    serveMessages();
    serveCoins();
    serveOrders();
    serveSignUp();
    serveReplay();
}

void DemoPlatform::acceptAnalytics(const std::string& uploadKey)
{
    m_server.route("POST", "analytics", "/receiver", [this, uploadKey](const RecordedRequest& request) {
        auto packed = core::Crypto::aes128Decrypt(request.body, uploadKey, core::Crypto::Mode::ECB);
        auto text = packed ? core::Gzip::decompress(*packed, size_t(16) << 20) : std::nullopt;
        if (!text)
            return Reply::json(core::Json{{"code", 400}}, 400);
        std::lock_guard lock(m_analyticsMutex);
        const size_t before = m_analyticsLines.size();
        for (size_t start = 0; start < text->size();) {
            size_t end = text->find('\n', start);
            end = end == std::string::npos ? text->size() : end;
            m_analyticsLines.push_back(text->substr(start, end - start));
            start = end + 1;
        }
        core::log("demo: analytics upload of " + std::to_string(m_analyticsLines.size() - before) + " record lines");
        return Reply::json(core::Json{{"code", 200}});
    });
    m_server.reply("GET", "analytics", "/receiver/", Reply::text("ok", "text/plain"));
}

std::vector<std::string> DemoPlatform::analyticsLines() const
{
    std::lock_guard lock(m_analyticsMutex);
    return m_analyticsLines;
}

void DemoPlatform::serveAccountServices()
{
    // Phone binding: any mobile number gets a code; the demo code is kDemoSmsCode.
    m_server.route("GET", "course", "/user/register/vcodeFetch.json", [](const RecordedRequest& request) {
        return Reply::json({{"success", request.param("mobile").size() == 11 ? 1 : 0}});
    });
    m_server.route("GET", "course", "/user/register/vcodeVerify.json", [](const RecordedRequest& request) {
        return Reply::json({{"success", request.param("code") == kDemoSmsCode ? 1 : 0}});
    });
    m_server.reply("POST", "course", "/feedback", Reply::text("<html><body>ok</body></html>", "text/html"));
    m_server.reply("POST", "course", "/nps/add", Reply::text("ok", "text/plain"));
    serveFile("course", "/service/chat", "service/chat.html", "text/html; charset=utf-8");
    serveFile("course", "/service/weibo", "service/weibo.html", "text/html; charset=utf-8");
    serveFile("course", "/sw/m/1019046", "service/self-service.html", "text/html; charset=utf-8");
}

std::filesystem::path DemoPlatform::lessonsDir()
{
    return LM_DEMO_LESSONS_DIR;
}

void DemoPlatform::serveLessons()
{
    m_lessonRecords = core::Json::array();
    for (const auto& lesson : demoLessons()) {
        auto bytes = core::File::read(lessonsDir() / lesson.name);
        if (!bytes || bytes->empty())
            continue; // not built: the demo offers fewer lessons
        const std::string path = std::string("/demo/lessons/") + lesson.name;
        m_lessonRecords.push_back({{"name", lesson.name},
                                   {"downloadUrl", m_server.url("cdn", path)},
                                   {"size", bytes->size()},
                                   {"md5", core::Crypto::md5Hex(*bytes)}});
        m_server.serveFile("cdn", path, std::move(*bytes));
    }
}

} // namespace lmdemo
