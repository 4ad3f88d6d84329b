#include "demo/DemoPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

#include "demo/DemoClock.h"
#include "demo/DemoLessons.h"
#include "demo/DemoText.h"
#include "platform/core/Clock.h"
#include "platform/core/Crypto.h"
#include "platform/core/Dispatch.h"
#include "platform/core/File.h"
#include "platform/core/Gzip.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/net/Url.h"
#include "platform/services/ShareAggregator.h"
#include "platform/ui/AlertView.h"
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
        {"banner-ielts", "雅思7分冲刺"}, {"banner-kaoyan", "考研英语全程班"},
        {"banner-free", "免费公开课 每晚直播"}, {"topic-english", "英语学习"}, {"topic-kaoyan", "考研专区"},
        {"topic-cet", "四六级"}, {"topic-abroad", "出国留学"}, {"topic-career", "职场提升"}, {"topic-special", "精品专题"},
        {"avatar-learner", "墨"}, {"avatar-wang", "王"}, {"avatar-li", "李"}, {"avatar-zhao", "赵"},
        {"avatar-chen", "陈"}, {"avatar-sato", "佐"}, {"avatar-zhou", "周"}, {"avatar-liu", "刘"}, {"avatar-chenlei", "陈"},
        {"avatar-sun", "孙"}};
    for (auto [key, title] : titles)
        if (name == key)
            return title;
    return "好课";
}

} // namespace

std::string DemoPlatform::campaign(core::Seconds at)
{
    static const char* const byMonth[] = {"冬季充电季", "春季开学季", "春季开学季", "夏季备考季", "夏季备考季", "夏季备考季",
                                          "暑期特训季", "暑期特训季", "秋季开学季", "秋季开学季", "秋季开学季", "冬季充电季"};
    return byMonth[(std::atoi(localText(at, "M").c_str()) + 11) % 12];
}

DemoPlatform::DemoPlatform(std::filesystem::path dataDir)
    : m_dataDir(std::move(dataDir))
    , m_coins(std::make_unique<DemoCoins>(m_dataDir / "coins.json"))
{
    m_server.setHandlerScope([this](const RecordedRequest& request, const Handler& handler) { return keepingChanges(request, handler); });
}

std::filesystem::path DemoPlatform::defaultDataDir()
{
    return LM_DEMO_DIR;
}

void DemoPlatform::serveFile(const std::string& role, const std::string& path, const std::string& file, const std::string& contentType)
{
    if (auto text = core::File::read(m_dataDir / file))
        m_server.reply("GET", role, path, Reply::text(std::move(*text), contentType));
}

bool DemoPlatform::signedIn(const RecordedRequest& request) const
{
    return m_accounts && m_accounts->learnerOf(request);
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
    // One thread draws them all: two workers asked for one picture would write its file at once.
    static const auto drawing = core::DispatchQueue::serial("demo-pictures");
    std::string bytes;
    drawing->sync([&] { bytes = drawImage(name); });
    return bytes;
}

std::string DemoPlatform::drawImage(const std::string& name) const
{
    const ImageKind* kind = nullptr;
    for (const auto& k : kKinds)
        if (name.rfind(k.prefix, 0) == 0)
            kind = &k;
    if (!kind || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
        return {};

    // A colour from the name, so every picture differs but stays the same between runs.
    static const uint32_t palette[] = {0x09BC64, 0x2D8CF0, 0xFF8A3D, 0xE0465E, 0x7A5AF8, 0x13A8A8, 0xF5B50A, 0x3E64FF};
    // A course's card picture and its detail's cover are one picture in two sizes.
    const std::string picture = name.rfind("cover-", 0) == 0 ? "course-" + name.substr(6) : name;
    const ui::Color top = ui::Color::hex(palette[std::hash<std::string>()(picture) % std::size(palette)]);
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

    std::string title = name == "banner-season" ? campaign(core::now()) + " 全场好课" : titleFor(name);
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
    // One person's client: a few workers are enough, and the program's thread list stays short.
    m_server.setWorkers(m_serverWorkers, "demo");
    m_server.start();
    if (DemoLearner one = learner(); !one.mail.empty())
        m_accounts = std::make_unique<DemoAccountServer>(m_server, std::vector<DemoLearner>{std::move(one)});
    // The world kept in this home, unless a fresh one is asked for.
    const core::Seconds launch = core::now();
    m_world.emplace(DemoWorld::defaultFile());
    std::optional<core::Json> saved;
    if (m_freshWorld)
        core::log("demo: a fresh world starts, as asked");
    else
        saved = m_world->load();
    if (saved && !keptWorldHolds(*saved)) {
        core::log("demo: the world kept in " + m_world->file().string() + " is malformed; a fresh world starts");
        saved.reset();
    }
    // What is not gone on with stays beside the fresh world, to be looked at or put back.
    if (!saved)
        if (auto aside = m_world->setAside(launch))
            core::log("demo: the world kept before is set aside as " + aside->string());
    // One clock for every record: the courses' lessons, then the orders that bought them and the
    // coins they spent.
    m_origin = saved ? core::asDouble(core::at(*saved, "origin")) : launch;
    m_courses.load(m_dataDir, m_origin, launch);
    m_orders.load(m_dataDir, m_origin, [this](const std::string& courseId) { return m_courses.courseStart(courseId); });
    m_coins->place(m_origin);
    if (saved) {
        m_orders.restore(core::at(*saved, "orders"));
        m_coins->restore(core::at(*saved, "coins"));
        if (m_accounts)
            m_accounts->restore(core::at(*saved, "accounts"));
        m_messageFacts = core::at(*saved, "messages");
        core::log("demo: the world kept in " + m_world->file().string() + " goes on from " + localText(m_origin, "yyyy-MM-dd HH:mm"));
    } else {
        for (const auto& order : m_orders.orders())
            if (core::asInt(core::at(order, "payMethod")) == DemoOrders::kPaidWithCoins && core::asInt(core::at(order, "status")) == 11 &&
                core::asDouble(core::at(order, "payPrice")) > 0)
                m_coins->recordSpending(int(std::ceil(core::asDouble(core::at(order, "payPrice")))),
                                        core::asInt64(core::at(order, "payTime")),
                                        "报名：" + core::asText(core::at(core::at(order, "item"), "courseTitle")));
        int recharged = 0;
        const int64_t rechargeTime = m_coins->latestRecharge(&recharged);
        m_messageFacts = {{"recharge", recharged}, {"rechargeTime", rechargeTime}, {"balance", m_coins->balance()}};
    }
    // Every change is kept as soon as its request is answered: a client closed by Ctrl-C leaves no
    // chance to keep it later.
    m_orders.setOnChange([this] { worldChanged(); });
    m_coins->setOnChange([this] { worldChanged(); });
    if (m_accounts)
        m_accounts->setOnChange([this] { worldChanged(); });
    keepWorld();
    m_server.route("GET", "course", "/course/app/index.json", [this](const RecordedRequest& request) {
        return Reply::json(core::Json{{"data", m_courses.catalogue(signedIn(request))}});
    });
    m_server.route("GET", "course", "/demo/images/*", [this](const RecordedRequest& request) {
        std::string name = request.path.substr(std::string("/demo/images/").size());
        if (name.size() > 4 && name.ends_with(".png"))
            name.resize(name.size() - 4);
        std::string bytes = imageBytes(name);
        if (bytes.empty())
            return Reply::text("not found", "text/plain", 404);
        return Reply::text(std::move(bytes), "image/png");
    });
    m_server.route("GET", "course", "/course/app/detail.json", [this](const RecordedRequest& request) {
        core::Json data = m_courses.detail(request.param("courseId"), signedIn(request));
        if (data.is_null())
            return Reply::json(core::Json{{"data", nullptr}, {"error", "课程不存在"}});
        return Reply::json(core::Json{{"data", std::move(data)}});
    });
    // The course site's page of a course, which web-page cards and links open.
    m_server.route("GET", "course", "/course/detail/*", [this](const RecordedRequest& request) {
        std::string page = m_courses.coursePage(request.path.substr(std::string("/course/detail/").size()), signedIn(request));
        if (page.empty())
            return Reply::text("<html><head><meta charset=\"utf-8\"></head><body><p>课程不存在</p></body></html>", "text/html; charset=utf-8", 404);
        return Reply::text(std::move(page), "text/html; charset=utf-8");
    });
    // The course site's teacher pages, which introductions and course pages link to.
    m_server.route("GET", "course", "/teacher/*", [this](const RecordedRequest& request) {
        std::string page = m_courses.teacherPage(request.path.substr(std::string("/teacher/").size()));
        if (page.empty())
            return Reply::text("<html><head><meta charset=\"utf-8\"></head><body><p>老师不存在</p></body></html>", "text/html; charset=utf-8", 404);
        return Reply::text(std::move(page), "text/html; charset=utf-8");
    });
    // The hosted analytics receiver takes every batch.
    m_server.reply("POST", "analytics", "/hosted/collect", Reply::json(core::Json{{"success", true}}));
    // The share library's feedback service: a comment id for a report, a file id for an upload.
    m_server.reply("POST", "feedback", "/ft/commentInner.fb", Reply::text("demo-comment"));
    m_server.reply("POST", "feedback", "/ft/file.fb", Reply::json(core::Json{{"success", true}, {"fileId", "demo-file"}}));
    m_server.reply("POST", "feedback", "/ft/upCmtAttach.fb", Reply::text("ok"));
    if (m_accounts)
        m_accounts->start();
    m_broker.start();
    m_broker.servePush("", {});
    // The push operator's address discovery names the loopback broker.
    m_server.reply("GET", "push", "/dns/publicIps", Reply::json(core::Json{{"publicIps", {"127.0.0.1"}}}));
    // The pages the banners and topics open, and the customer-service pages: the season's campaign
    // named for the demo's date, the courses, classes and dates as the records hold them now.
    for (const auto& [path, file] : {std::pair{"/activity/season.html", "pages/season.html"}, std::pair{"/activity/free.html", "pages/free.html"},
                                     std::pair{"/topic/special.html", "pages/special.html"}, std::pair{"/service/chat", "service/chat.html"},
                                     std::pair{"/service/weibo", "service/weibo.html"}, std::pair{"/sw/m/1019046", "service/self-service.html"}})
        if (auto page = core::File::read(m_dataDir / file))
            m_server.route("GET", "course", path, [this, page = std::move(*page)](const RecordedRequest&) {
                std::string text = page;
                replaceAll(text, "{campaign}", campaign(core::now()));
                return Reply::text(m_courses.page(std::move(text)), "text/html; charset=utf-8");
            });
    serveFile("passport", "/reg/regClient.jsp", "passport/register.html", "text/html; charset=utf-8");
    serveFile("passport", "/getpasswd/RetakePassword.jsp", "passport/password.html", "text/html; charset=utf-8");
    // The introductions' and pages' styles.
    for (const char* sheet : {"intro.css", "page.css"})
        serveFile("course", std::string("/demo/web/") + sheet, std::string("web/") + sheet, "text/css");
    serveAccountServices();
    serveSocialSignIn();
    serveLessons();
    serveLive();
    serveMyCourses();
    serveMessages();
    serveCoins();
    serveOrders();
    serveSignUp();
    serveReplay();
}

bool DemoPlatform::keptWorldHolds(const core::Json& saved) const
{
    const core::Json& facts = core::at(saved, "messages");
    const bool factsHold = core::at(facts, "recharge").is_number_integer() && core::at(facts, "rechargeTime").is_number_integer() &&
                           core::at(facts, "balance").is_number_integer();
    return factsHold && DemoOrders::validState(core::at(saved, "orders")) && DemoCoins::validState(core::at(saved, "coins")) &&
           (!m_accounts || m_accounts->validState(core::at(saved, "accounts")));
}

namespace {

// Whether the request served on this thread changed the world; null outside a request.
thread_local bool* t_requestChanged = nullptr;

} // namespace

void DemoPlatform::worldChanged()
{
    if (t_requestChanged)
        *t_requestChanged = true;
    else
        keepWorld();
}

Reply DemoPlatform::keepingChanges(const RecordedRequest& request, const Handler& handler)
{
    bool changed = false;
    struct Serving {
        bool* outer;
        ~Serving() { t_requestChanged = outer; }
    } serving{std::exchange(t_requestChanged, &changed)};
    Reply reply = handler(request);
    if (changed)
        keepWorld();
    return reply;
}

void DemoPlatform::keepWorld()
{
    // One payment's coins and its order are kept together or not at all.
    const auto settled = m_orders.settled();
    core::Json state = {{"origin", m_origin},
                        {"orders", m_orders.state()},
                        {"coins", m_coins->state()},
                        {"messages", m_messageFacts}};
    if (m_accounts)
        state["accounts"] = m_accounts->state();
    m_world->save(std::move(state));
}

void DemoPlatform::acceptAnalytics(const std::string& uploadKey)
{
    m_server.keepEncodedBodies("analytics");
    m_server.route("POST", "analytics", "/receiver", [this, uploadKey](const RecordedRequest& request) {
        // The collection service unpacks only a batch marked gzip.
        if (request.headers.get("Content-Encoding") != "gzip")
            return Reply::json(core::Json{{"code", 400}}, 400);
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
        if (m_analyticsLines.size() > kAnalyticsLinesKept)
            m_analyticsLines.erase(m_analyticsLines.begin(),
                                   m_analyticsLines.begin() + std::ptrdiff_t(m_analyticsLines.size() - kAnalyticsLinesKept));
        return Reply::json(core::Json{{"code", 200}});
    });
    m_server.reply("GET", "analytics", "/receiver/", Reply::text("ok", "text/plain"));
}

std::vector<std::string> DemoPlatform::analyticsLines() const
{
    std::lock_guard lock(m_analyticsMutex);
    return m_analyticsLines;
}

namespace {

struct SocialPlatform {
    const char* app; // as the share-and-sign-in aggregator names it in its trips
    const char* name;
    const char* acc; // the client's account name with the platform at the account server
    const char* color;
};
const SocialPlatform kSocialPlatforms[] = {{"qq", "QQ", "cqq-course-app", "#12B7F5"},
                                           {"weibo", "新浪微博", "tsina-course-app", "#E6162D"},
                                           {"wechat", "微信", "weixin-app-morv", "#09BB07"}};

// The outside apps' stand-in for a share trip ("wechat://share?scene=session&title=..&link=.."):
// it shows what the app would send, says that nothing leaves the machine, and answers the client
// as the app would once the learner goes back. False for any other trip.
bool shareStandIn(const std::string& url)
{
    const size_t colon = url.find("://");
    const size_t question = url.find('?');
    if (colon == std::string::npos || question == std::string::npos || url.compare(colon + 3, question - colon - 3, "share") != 0)
        return false;
    std::map<std::string, std::string> query;
    for (auto& [key, value] : net::parseQuery(std::string_view(url).substr(question + 1)))
        query.emplace(key, value);
    using services::SharePlatform;
    static const std::map<std::pair<std::string, std::string>, SharePlatform> kTargets = {
        {{"wechat", "session"}, SharePlatform::WeChatSession}, {{"wechat", "timeline"}, SharePlatform::WeChatTimeline},
        {{"qq", "qq"}, SharePlatform::QQ}, {{"qq", "qzone"}, SharePlatform::QZone}, {{"weibo", "weibo"}, SharePlatform::SinaWeibo}};
    const auto target = kTargets.find({url.substr(0, colon), query["scene"]});
    const auto answer = services::ShareAggregator::answerURL(url, {});
    if (target == kTargets.end() || !answer)
        return false;
    const std::string where = services::displayName(target->second);
    std::string sent = query["text"];
    if (!query["link"].empty() && sent.find(query["link"]) == std::string::npos)
        sent += (sent.empty() ? "" : "\n") + query["link"];
    core::log("demo: share to " + target->first.first + " (" + target->first.second + ") taken by the stand-in");
    static const std::map<std::string, std::string> kApps = {{"wechat", "微信"}, {"qq", "QQ"}, {"weibo", "微博"}};
    auto alert = std::make_shared<ui::AlertView>("已分享到" + where,
                                                 sent + "\n\n演示平台上没有装" + kApps.at(target->first.first) + "，分享由替身接下，不会真的发出。",
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "返回Morvane");
    // The answer goes the way an app's would, as the web sign-in's does.
    alert->setClickHandler([answer = *answer](ui::AlertView&, int) { services::ShareAggregator::shared().handleOpenURL(answer); });
    alert->show();
    return true;
}

bool plainText(const std::string& text, size_t most, const char* allowed)
{
    return !text.empty() && text.size() <= most && text.find_first_not_of(allowed) == std::string::npos;
}

} // namespace

void DemoPlatform::serveSocialSignIn()
{
    // No outside platform's app is on this machine: a sign-in shows the platform's web page instead,
    // and a share goes to the demo's stand-in of the app.
    services::ShareAggregator::shared().setOpener([](const std::string& url) { return shareStandIn(url); });
    services::ShareAggregator::shared().setWebAuthorizationRoot(m_server.url("foreign", "/oauth/"));
    // "/oauth/<app>/authorize?callback=..&state=..": the platform's page asks the learner to let
    // the app in; agreeing leads to the callback address with a token for the demo learner.
    m_server.route("GET", "foreign", "/oauth/*", [this](const RecordedRequest& request) {
        const SocialPlatform* platform = nullptr;
        for (const auto& p : kSocialPlatforms)
            if (request.path == std::string("/oauth/") + p.app + "/authorize")
                platform = &p;
        const std::string callback = request.param("callback");
        const std::string state = request.param("state");
        if (!platform || !m_accounts || !plainText(callback, 64, "abcdefghijklmnopqrstuvwxyz0123456789") ||
            !plainText(state, 64, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"))
            return Reply::text("<html><head><meta charset=\"utf-8\"></head><body><p>授权请求无效</p></body></html>",
                               "text/html; charset=utf-8", 400);
        const std::string answer = callback + "://oauth?state=" + state;
        const std::string agree = answer + "&access_token=" + m_accounts->socialToken(platform->acc) + "&openid=demo-" +
                                  platform->app + "-openid&expires_in=7200";
        const std::string color = platform->color;
        const std::string page =
            std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + platform->name +
            "授权登录</title><style>body{margin:0;font-family:sans-serif;color:#222;background:#fff;text-align:center}"
            ".head{background:" + color + ";color:#fff;padding:28px 16px}h1{font-size:20px;margin:0}"
            ".app{margin:24px 16px 8px;font-size:16px}.scope{color:#888;font-size:13px;margin:0 16px 24px}"
            "a{display:block;margin:12px 24px;padding:12px;border-radius:4px;text-decoration:none;font-size:16px}"
            ".ok{background:" + color + ";color:#fff}.no{border:1px solid #ccc;color:#555}</style></head><body>"
            "<div class=\"head\"><h1>" + platform->name + "</h1></div>"
            "<p class=\"app\">Morvane 申请使用你的" + platform->name + "账号登录</p>"
            "<p class=\"scope\">将获得你的公开信息（昵称、头像）</p>"
            "<a class=\"ok\" href=\"" + agree + "\">授权并登录</a>"
            "<a class=\"no\" href=\"" + answer + "&error=cancel\">拒绝</a></body></html>";
        return Reply::text(page, "text/html; charset=utf-8");
    });
}

void DemoPlatform::serveAccountServices()
{
    // Phone binding: any mobile number gets a code; the demo code is kDemoSmsCode.
    m_server.route("GET", "course", "/user/register/vcodeFetch.json", [](const RecordedRequest& request) {
        return Reply::json({{"success", request.param("mobile").size() == 11 ? 1 : 0}});
    });
    // A verified number stays bound to the learner: the next sign-in's status names it.
    m_server.route("GET", "course", "/user/register/vcodeVerify.json", [this](const RecordedRequest& request) {
        const std::string mobile = request.param("mobile");
        const bool verified = request.param("code") == kDemoSmsCode && mobile.size() == 11 &&
                              mobile.find_first_not_of("0123456789") == std::string::npos;
        if (verified && m_accounts)
            m_accounts->bindMobile(request, mobile);
        return Reply::json({{"success", verified ? 1 : 0}});
    });
    m_server.reply("POST", "course", "/feedback", Reply::text("<html><body>ok</body></html>", "text/html"));
    m_server.reply("POST", "course", "/nps/add", Reply::text("ok", "text/plain"));
}

std::filesystem::path DemoPlatform::lessonsDir()
{
    return LM_DEMO_LESSONS_DIR;
}

void DemoPlatform::serveLessons()
{
    // Every lesson's recording plays at its play address on the live host; a lesson's download
    // record names the same recording under its own name (the download lessons' names on the
    // file host, others on the live host).
    const std::string liveRoot = m_server.url("live", "/");
    auto safeName = [](const std::string& name) {
        return !name.empty() && name.size() <= 64 && name.find("..") == std::string::npos &&
               name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") == std::string::npos;
    };
    auto downloadLesson = [](const std::string& name) {
        const auto lessons = demoLessons();
        return std::any_of(lessons.begin(), lessons.end(), [&](const DemoLesson& l) { return name == l.name; });
    };
    // The videos are served from their files, read as they are asked for, rather than held for
    // the whole run; each is read here once for its size and digest.
    auto record = [this](const std::string& name, const std::string& role, const std::string& path,
                         const std::filesystem::path& file) -> core::Json {
        const auto bytes = core::File::read(file);
        if (!bytes || bytes->empty())
            return nullptr; // not built
        m_server.serveFileFrom(role, path, file);
        return {{"name", name}, {"downloadUrl", m_server.url(role, path)}, {"size", bytes->size()}, {"md5", core::Crypto::md5Hex(*bytes)}};
    };
    std::map<std::string, core::Json> served;
    for (const auto& recording : m_courses.recordings()) {
        const auto file = lessonsDir() / recording.file;
        std::error_code ec;
        if (!safeName(recording.file) || std::filesystem::file_size(file, ec) == 0 || ec)
            continue; // not built: the lesson has no recording to play
        if (recording.videoUrl.starts_with(liveRoot))
            m_server.serveFileFrom("live", recording.videoUrl.substr(liveRoot.size() - 1), file);
        if (!safeName(recording.recordName) || served.count(recording.recordName))
            continue;
        const bool download = downloadLesson(recording.recordName);
        auto made = record(recording.recordName, download ? "cdn" : "live",
                           (download ? "/demo/lessons/" : "/files/") + recording.recordName, file);
        if (!made.is_null())
            served[recording.recordName] = std::move(made);
    }
    // The download lessons: a lesson's recording where a course names one, the made file otherwise.
    m_lessonRecords = core::Json::array();
    for (const auto& lesson : demoLessons()) {
        if (auto it = served.find(lesson.name); it != served.end()) {
            m_lessonRecords.push_back(it->second);
            continue;
        }
        // Not built: the demo offers fewer lessons.
        if (auto made = record(lesson.name, "cdn", std::string("/demo/lessons/") + lesson.name, lessonsDir() / lesson.name); !made.is_null())
            m_lessonRecords.push_back(std::move(made));
    }
    m_courses.setServedRecords(std::move(served));
}

} // namespace lmdemo
