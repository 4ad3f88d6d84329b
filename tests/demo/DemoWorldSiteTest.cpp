// The demo world's site: every address it names served, its pages filled from the records, and
// the server threads behind them.

#include "testing/DemoWorldFixture.h"

// Counts this process's threads by name and waits until the demo's worker pools, its live thread
// and the broker's acceptor are all up. Each named pool and thread is then checked on its own, so
// the counts must match exactly and no stray extra thread may carry one of these names.
TEST_F(DemoWorldTest, TheDemosServerThreadsAreFewAndNamed)
{
    // Each entry under /proc/self/task is one thread of this process, and its comm file holds that
    // thread's name on a single line. Threads that share a name are counted together, so two
    // workers both called "demo-http" give names["demo-http"] == 2.
    auto threadNames = [] {
        std::map<std::string, int> names;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::ifstream comm(task.path() / "comm");
            std::getline(comm, name);
            ++names[name];
        }
        return names;
    };
    // The workers start and name themselves on their own threads.
    std::map<std::string, int> names;
    // The workers name themselves after they start, so the names are read again while the clock is
    // held until they appear. Reading names[...] for a name not seen yet inserts a zero, so the
    // sum works before any worker exists.
    holdClockUntil([&] {
        names = threadNames();
        return names["demo-http"] + names["demo-https"] == 2 * int(lmdemo::DemoPlatform::kServerWorkers) && names["demo-live"] == 1 &&
               names["broker-accept"] == 1;
    });
    // The wait only checks the sum of both pools, which an uneven split could meet. With
    // kServerWorkers at 4, five "demo-http" and three "demo-https" threads would end the wait, but
    // they fail these two checks.
    EXPECT_EQ(names["demo-http"], int(lmdemo::DemoPlatform::kServerWorkers));
    EXPECT_EQ(names["demo-https"], int(lmdemo::DemoPlatform::kServerWorkers));
    EXPECT_EQ(names["demo-accept"], 2);
    EXPECT_EQ(names["demo-live"], 1);
    EXPECT_EQ(names["broker-accept"], 1);
}

namespace {

// Every "http://" address a text names.
void collectLinks(const std::string& text, std::set<std::string>& links)
{
    static const std::regex address(R"(http://[A-Za-z0-9.\-]+/[^"'<>\\\s]*)");
    // The results go into a set, so a link named many times is kept once.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), address); it != std::sregex_iterator(); ++it)
        links.insert(it->str());
}

} // namespace

TEST_F(DemoWorldTest, EveryAddressTheDemoNamesIsServedAndShows)
{
    signIn();
    std::set<std::string> links;
    const Json index = course("index.json", {{"type", "ios"}});
    collectLinks(index.dump(), links);
    // Cards flagged wapPage also get their course-site detail address, because the index reply
    // need not spell that address out.
    for (const auto& card : index["data"]["courseInfoList"])
        if (core::asBool(card["wapPage"]))
            links.insert("http://course.example.test/course/detail/" + core::asText(card["courseId"]));
    for (const auto& id : demo.courses().courseIds())
        collectLinks(course("detail.json", {{"courseId", id}}).dump(), links);
    collectLinks(course("mycourse.json").dump(), links);
    collectLinks(course("mycourse.json", {{"expire", 1}}).dump(), links);
    collectLinks(course("msg.json", {{"len", 50}}).dump(), links);
    collectLinks(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "live.json").value_or(""), links);
    // The live entry for the class taught now is fetched directly, because no seed reply names it
    // with its query.
    const auto [courseId, lessonKey] = demo.courses().teachingNow();
    collectLinks(net::sendSynchronousRequest(net::HttpRequest::get(demo.server().url(
                     "live", "/validateAndEntry?courseId=" + courseId + "&lessonId=" + lessonKey + "&sign=S")))
                     .response.body,
                 links);
    // This is a floor on the seeds alone, so a broken reply that yields few links fails here
    // rather than in an empty crawl.
    ASSERT_GT(links.size(), 40u);

    std::set<std::string> checked;
    int routes = 0;
    // The smallest address is taken and erased from the queue. A page may insert it into the queue
    // again later, so the checked set skips it on that second pass. The loop ends because the
    // number of distinct addresses is finite.
    while (!links.empty()) {
        const std::string url = *links.begin();
        links.erase(links.begin());
        if (!checked.insert(url).second)
            continue;
        SCOPED_TRACE(url);
        const auto result = net::sendSynchronousRequest(net::HttpRequest::get(url));
        ASSERT_FALSE(result.error);
        ASSERT_EQ(result.response.status, 200);
        const std::string& body = result.response.body;
        const std::string path = url.substr(url.find('/', 7));
        const std::string name = path.substr(path.rfind('/') + 1);
        // The kind of check is chosen by extension. Pictures must decode, media must be playable,
        // style sheets must hold no markup, and anything else is taken as a page that must end its
        // HTML.
        if (name.ends_with(".png")) {
            EXPECT_TRUE(ui::Image::fromData(body, 2));
        } else if (name.ends_with(".mp4") || name.ends_with(".m3u8") || name.ends_with(".flv")) {
            // playable receives the media body together with a path under the test home that
            // carries the file's name.
            EXPECT_TRUE(playable(body, home() / name));
        } else if (name.ends_with(".css")) {
            EXPECT_EQ(body.find("<"), std::string::npos) << "a style sheet";
        } else {
            // Only pages feed new links into the queue, so the crawl spreads through HTML and
            // stops at pictures, media and style sheets.
            EXPECT_NE(body.find("</html>"), std::string::npos) << "a page";
            // The page's own links and pictures, once.
            collectLinks(body, links);
            // A course a page names opens its detail, where one signs up, not the course site's page.
            EXPECT_EQ(body.find("href=\"http://course.example.test/course/detail/"), std::string::npos);
            // In-app course routes are not fetched. Each route's courseId must name a known
            // course, and routes are counted across all pages.
            static const std::regex route(R"re(href="lm://courseDetail\?courseId=(\d+)")re");
            for (auto it = std::sregex_iterator(body.begin(), body.end(), route); it != std::sregex_iterator(); ++it) {
                EXPECT_TRUE(demo.courses().exists((*it)[1].str())) << (*it)[0].str();
                ++routes;
            }
        }
    }
    // More addresses are checked than the seeds gave, so pages did add links of their own, and
    // more than 20 course routes were found across them.
    EXPECT_GT(checked.size(), 60u);
    EXPECT_GT(routes, 20);

    // A lesson's download is the file its record describes.
    for (const auto& id : demo.courses().courseIds()) {
        // Every tab of the schedule is walked, not only the first. Lessons whose recordInfo is not
        // an object have no download and are skipped.
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        for (const auto& tab : detail["schedule"])
            for (const auto& chapter : tab["subList"])
                for (const auto& entry : chapter["subList"]) {
                    const Json& record = core::at(entry["lesson"], "recordInfo");
                    if (!record.is_object())
                        continue;
                    SCOPED_TRACE(core::asText(record["name"]));
                    const auto result = net::sendSynchronousRequest(net::HttpRequest::get(core::asText(record["downloadUrl"])));
                    // The downloaded body must match the record's byte size and MD5 digest.
                    EXPECT_EQ(result.response.body.size(), core::asInt64(record["size"]));
                    EXPECT_EQ(core::Crypto::md5Hex(result.response.body), core::asText(record["md5"]));
                }
    }
}

// Checks that the listed passport and service pages use the site's style sheet, are complete
// pages, and have their next-class placeholders filled.
TEST_F(DemoWorldTest, ThePassportAndServicePagesAreDesignedAndDated)
{
    for (const std::string& url : {demo.server().url("passport", "/reg/regClient.jsp"), demo.server().url("passport", "/getpasswd/RetakePassword.jsp"),
                                   demo.server().url("course", "/service/chat"), demo.server().url("course", "/service/weibo"),
                                   demo.server().url("course", "/sw/m/1019046")}) {
        SCOPED_TRACE(url);
        const std::string page = body(url);
        EXPECT_NE(page.find("page.css"), std::string::npos) << "the site's look";
        EXPECT_NE(page.find("</html>"), std::string::npos);
        // A "{next:" left in a page would mean a placeholder was never filled.
        EXPECT_EQ(page.find("{next:"), std::string::npos) << "the next classes are named";
    }
    // The weibo service page must name course 1024's next lesson in the same text the course model
    // produces.
    EXPECT_NE(body(demo.server().url("course", "/service/weibo")).find(demo.courses().nextLessonText("1024")), std::string::npos);
    // Online consulting and self-service list the same coming classes.
    const auto coming = [&](const std::string& path) {
        // Finds the "近期直播" heading and the first <ul> after it, then returns everything up to the
        // </ul> with newlines dropped. When no list is found it returns an empty string. The
        // closing tag is left out, so a list with no items comes back as just "<ul>".
        const std::string page = body(demo.server().url("course", path));
        const size_t at = page.find("近期直播");
        EXPECT_NE(at, std::string::npos) << path;
        const size_t from = page.find("<ul>", at), to = page.find("</ul>", from);
        std::string list = from == std::string::npos || to == std::string::npos ? std::string() : page.substr(from, to - from);
        std::erase(list, '\n');
        return list;
    };
    // An empty list returns "<ul>", so this rejects a chat page that lists no coming classes.
    EXPECT_NE(coming("/service/chat"), "<ul>");
    EXPECT_EQ(coming("/service/chat"), coming("/sw/m/1019046"));
    // No page asks the web view for numbers it does not draw (generated counters).
    for (const std::string& url : {demo.server().url("passport", "/reg/regClient.jsp"), demo.server().url("passport", "/getpasswd/RetakePassword.jsp")})
        EXPECT_EQ(body(url).find("counter("), std::string::npos) << url;
}

// What the site's pages say of courses, classes, dates, zones and the client's own screens is what
// the records and the screens hold, now and a day later.
TEST_F(DemoWorldTest, TheSitesPagesTellWhatTheRecordsHold)
{
    // start is in seconds, because startTime in detail.json is divided by 1000 when it is read.
    struct Lesson {
        std::string title;
        double start = 0;
    };
    struct Known {
        std::string title;
        bool free = false;
        std::vector<Lesson> lessons; // the schedule's, in order
        std::string taught;          // every chapter's and lesson's title
    };
    std::map<std::string, Known> known;
    // Builds the known facts about each course from detail.json. Lessons come from the first
    // schedule tab only, while taught collects the chapter and lesson titles of every tab, one per
    // line.
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        Known& k = known[id];
        k.title = core::asText(detail["courseTitle"]);
        // A course counts as free only when its sale price is exactly 0.
        k.free = core::asDouble(detail["courseSalePrice"]) == 0;
        for (const auto& chapter : detail["schedule"][0]["subList"])
            for (const auto& entry : chapter["subList"])
                k.lessons.push_back({core::asText(entry["lesson"]["lessonTitle"]), core::asDouble(entry["lesson"]["startTime"]) / 1000});
        for (const auto& tab : detail["schedule"])
            for (const auto& chapter : tab["subList"]) {
                k.taught += core::asText(chapter["title"]) + "\n";
                for (const auto& entry : chapter["subList"])
                    k.taught += core::asText(entry["lesson"]["lessonTitle"]) + "\n";
            }
    }
    const Json zones = lmdemo::readDataFile(lmdemo::DemoPlatform::defaultDataDir() / "categories.json");
    // The places of the client a page may send the learner to: its tabs and the account tab's rows.
    const std::set<std::string> places = {"发现课程", "我的课程", "我的账户", "绑定手机", "账户余额", "收货地址", "我的订单", "消息中心", "下载中心",
                                          "在线咨询", "客服热线", "自助服务", "其他联系方式", "意见反馈", "满意度调查", "设置"};
    // The length of a class in seconds. A class counts as not over while start + lesson > now, so
    // with 60-minute classes one that starts at 10:00 still counts at 10:59.
    const double lesson = lmdemo::DemoCourses::kLessonMinutes * 60;
    // The backreference \1 makes each block close with the same tag it opened. The lazy body stops
    // at the nearest closing tag of that name.
    static const std::regex block(R"re(<(li|p|h2|span)\b[^>]*>([\s\S]*?)</\1>)re");
    static const std::regex list(R"re(<ul>([\s\S]*?)</ul>)re");
    static const std::regex link(R"re(<a href="lm://courseDetail\?courseId=(\d+)">([^<]*)</a>)re");
    // The groups are: 1 month, 2 day, 3 time, 5 the lesson title inside 《》, and 6 an optional
    // opening marker. Groups 4 to 6 may be absent.
    static const std::regex dated(R"((\d{1,2})月(\d{1,2})日 (\d\d:\d\d)(《(.*?)》)?\s*(开讲|开课)?)");

    // The same checks run against the clock now and again a day later, so filled dates and live
    // states must follow the time.
    const auto check = [&] {
        const double now = core::now();
        const auto [liveCourse, liveKey] = demo.courses().teachingNow();
        for (const char* path : kSitePages) {
            SCOPED_TRACE(path);
            const std::string page = body(demo.server().url("course", path));
            // Any {word} or {word:digits} left in a page is a placeholder that was never filled.
            EXPECT_FALSE(std::regex_search(page, std::regex(R"(\{[A-Za-z]+(:[\d,]*)?\})"))) << "a placeholder left";
            std::smatch title;
            // The page title sets the rules below. A title with 免费 requires every linked course to
            // be free, and one with 直播 requires each linked course to have a class still to come.
            ASSERT_TRUE(std::regex_search(page, title, std::regex("<title>([^<]*)</title>")));
            // Every course a page links is called by its title; a page of free or live classes lists only such.
            std::set<std::string> linked;
            for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
                const Known& k = known[(*it)[1].str()];
                // A link's text is either the course's exact title or the sign-up label.
                EXPECT_TRUE((*it)[2] == k.title || (*it)[2] == "立即报名") << (*it)[2].str() << " for " << k.title;
                linked.insert((*it)[1].str());
                if (title[1].str().find("免费") != std::string::npos) {
                    EXPECT_TRUE(k.free) << k.title;
                }
                if (title[1].str().find("直播") != std::string::npos) {
                    EXPECT_TRUE(std::any_of(k.lessons.begin(), k.lessons.end(), [&](const Lesson& l) { return l.start + lesson > now; }))
                        << k.title << ": no class to come";
                }
            }
            // A course's line names only skills its chapters and lessons teach.
            static const std::regex blurb(R"re(<li>\s*<a href="lm://courseDetail\?courseId=(\d+)">[^<]*</a>：([^<]*)</li>)re");
            // If a course's blurb mentions any of the four skill characters, that character must
            // occur in some chapter or lesson title of the course.
            for (auto it = std::sregex_iterator(page.begin(), page.end(), blurb); it != std::sregex_iterator(); ++it)
                for (const char* skill : {"听", "说", "读", "写"})
                    if ((*it)[2].str().find(skill) != std::string::npos) {
                        EXPECT_NE(known[(*it)[1].str()].taught.find(skill), std::string::npos) << (*it)[0].str() << ": nothing of " << skill;
                    }
            // Each dated class is a class of a course the same block names, not over yet, with its
            // lesson's title; a list of classes runs in order of time and leaves out no class taught now.
            const auto classes = [&](const std::string& text, const std::string& scope) {
                // A date can only be matched against lessons of courses whose titles appear in the
                // same text.
                std::set<std::string> named;
                for (const auto& [id, k] : known)
                    if (text.find(k.title) != std::string::npos)
                        named.insert(id);
                std::vector<std::pair<double, std::string>> found;
                const std::string plain = withoutTags(text);
                for (auto it = std::sregex_iterator(plain.begin(), plain.end(), dated); it != std::sregex_iterator(); ++it) {
                    const std::smatch& m = *it;
                    SCOPED_TRACE(m[0].str());
                    bool matched = false;
                    for (const auto& id : named) {
                        const auto& lessons = known[id].lessons;
                        for (size_t i = 0; i < lessons.size(); ++i) {
                            // Both sides are compared as unpadded month-day plus time. The text
                            // "3月5日 09:00" becomes "3-5 09:00", which matches a lesson that starts
                            // at 09:00 on 5 March. If lessons of two named courses share that
                            // time, both are recorded.
                            if (m[1].str() + "-" + m[2].str() + " " + m[3].str() != localText(lessons[i].start, "M-d HH:mm"))
                                continue;
                            matched = true;
                            found.push_back({lessons[i].start, id});
                            EXPECT_GT(lessons[i].start + lesson, now) << "over already";
                            EXPECT_EQ(m[5].str(), lessons[i].title) << "the class's lesson";
                            // An opening marker after a date is allowed only on the first lesson
                            // of the schedule.
                            if (m[6].matched) {
                                EXPECT_EQ(i, 0u) << "the course began earlier";
                            }
                        }
                    }
                    EXPECT_TRUE(matched) << "no class of " << named.size() << " courses named in " << scope;
                }
                // Text that says a class is live must name the live course. That class's start is
                // put first in the list, so the order check covers it too.
                if (plain.find("正在直播") != std::string::npos) {
                    EXPECT_TRUE(named.count(liveCourse)) << "nothing is taught now but " << liveCourse;
                    found.insert(found.begin(), {demo.courses().lessonStart(liveCourse, liveKey), liveCourse});
                }
                // Order can only be checked with at least two classes.
                if (found.size() < 2)
                    return;
                EXPECT_TRUE(std::is_sorted(found.begin(), found.end())) << scope << ": not in order of time";
                // A class whose start is not later than now is the one taught now. Any list that
                // names the live course must include it.
                const bool live = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.first <= now; });
                if (named.count(liveCourse)) {
                    EXPECT_TRUE(live) << scope << " leaves out the class taught now";
                }
            };
            // A <li> inside a list is checked twice: once as part of the list for order, and once
            // on its own as a block.
            for (auto it = std::sregex_iterator(page.begin(), page.end(), list); it != std::sregex_iterator(); ++it)
                classes((*it)[1].str(), "a list");
            for (auto it = std::sregex_iterator(page.begin(), page.end(), block); it != std::sregex_iterator(); ++it) {
                const std::string text = (*it)[2].str();
                SCOPED_TRACE(withoutTags(text));
                classes(text, "a block");
                // A page sends the learner to the client's places by their names, and speaks of a
                // place only to send the learner there.
                static const std::regex place("「(.*?)」");
                const std::string plain = withoutTags(text);
                for (auto p = std::sregex_iterator(plain.begin(), plain.end(), place); p != std::sregex_iterator(); ++p)
                    EXPECT_TRUE(places.count((*p)[1].str())) << (*p)[0].str();
                const std::string outside = std::regex_replace(plain, place, "");
                // Outside headings, a place name written without quotes must also appear quoted
                // somewhere in the same block.
                for (const auto& name : places)
                    if (outside.find(name) != std::string::npos && (*it)[1] != "h2") {
                        EXPECT_NE(plain.find("「" + name + "」"), std::string::npos) << name;
                    }
                // A zone's section lists courses of that zone.
                if ((*it)[1] == "h2")
                    for (const auto& [zoneId, zone] : zones.items())
                        if (core::asText(zone["name"]) == plain) {
                            // A zone's section is the first <ul> after its heading, and every
                            // course linked there must be listed under that zone in
                            // categories.json.
                            const size_t at = page.find("<ul>", it->position() + it->length());
                            const std::string section = page.substr(at, page.find("</ul>", at) - at);
                            for (auto l = std::sregex_iterator(section.begin(), section.end(), link); l != std::sregex_iterator(); ++l)
                                EXPECT_TRUE(std::any_of(zone["courses"].begin(), zone["courses"].end(),
                                                        [&](const Json& c) { return core::asText(c["courseId"]) == (*l)[1].str(); }))
                                    << (*l)[2].str() << " is not in " << plain;
                        }
            }
            // The goals a page promises each head a section.
            std::smatch goals;
            // The goals run from the "按目标挑课：" label to the next comma or tag and are split at 、.
            // Each goal needs an <h2> that contains it.
            if (std::regex_search(page, goals, std::regex("按目标挑课：(.*?)[，<]"))) {
                const std::string all = goals[1].str();
                for (size_t from = 0; from < all.size();) {
                    const size_t end = std::min(all.find("、", from), all.size());
                    const std::string goal = all.substr(from, end - from);
                    EXPECT_TRUE(std::regex_search(page, std::regex("<h2>[^<]*" + goal + "[^<]*</h2>"))) << goal << " has no section";
                    // find returns byte offsets, so the step past the separator is its byte
                    // length. After the last goal, end equals all.size(), and from goes past it,
                    // which ends the loop.
                    from = end + std::string("、").size();
                }
            }
        }
    };
    check();
    // Moving the clock 26 hours makes some classes over and others live, so the pages must be
    // filled afresh.
    advance(26 * 3600);
    check();
}

// The banner page's campaign is the season's of the demo's date, in its picture and its page.
TEST_F(DemoWorldTest, TheCampaignFitsTheDemosDate)
{
    // Each date is parsed at noon and must map to its season's campaign name.
    const struct {
        int month, day;
        const char* campaign;
    } cases[] = {{12, 15, "冬季充电季"}, {1, 20, "冬季充电季"}, {3, 1, "春季开学季"}, {7, 20, "暑期特训季"}, {9, 10, "秋季开学季"}};
    for (const auto& c : cases) {
        const auto noon = core::DateFormatter("yyyy-M-d HH:mm").dateFromString("2026-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " 12:00");
        ASSERT_TRUE(noon);
        EXPECT_EQ(lmdemo::DemoPlatform::campaign(*noon), c.campaign) << c.month;
    }
    const Json index = course("index.json", {{"type", "ios"}});
    std::string page;
    // The banner is chosen by an /activity/ address and "season" in its image, and the last such
    // banner wins. If none is found, the page stays empty and the title check fails with the empty
    // page printed.
    for (const auto& banner : index["data"]["bannerList"])
        if (core::asText(banner["url"]).find("/activity/") != std::string::npos && core::asText(banner["image"]).find("season") != std::string::npos)
            page = body(core::asText(banner["url"]));
    const std::string now = lmdemo::DemoPlatform::campaign(core::now());
    EXPECT_NE(page.find("<title>" + now + " 全场好课</title>"), std::string::npos) << page;
    // This list also holds a name none of the cases above produce. Every campaign name other than
    // the current one must be absent from the page.
    for (const char* other : {"冬季充电季", "春季开学季", "夏季备考季", "暑期特训季", "秋季开学季"})
        if (now != other) {
            EXPECT_EQ(page.find(other), std::string::npos) << other;
        }
}

// A page is filled in one pass: a record's text that holds a placeholder is shown as written,
// never filled by a later pass; course links are made by the one helper, their ids escaped.
TEST_F(DemoWorldTest, APageIsFilledInOnePass)
{
    // A separate records directory holds copies of three data files plus a 1024 detail with
    // placeholders written into its texts. A DemoCourses of its own is loaded from there, sharing
    // the demo's orders.
    const auto dir = home() / "records";
    std::filesystem::create_directories(dir);
    const auto data = lmdemo::DemoPlatform::defaultDataDir();
    for (const char* file : {"index.json", "teachers.json", "detail-1025.json"})
        std::filesystem::copy_file(data / file, dir / file);
    Json record = lmdemo::readDataFile(data / "detail-1024.json");
    // The title carries placeholders, so a single pass must show them as written wherever the
    // title appears.
    const std::string title = "雅思 {next:1025} {title:1025} {classes}";
    record["data"]["courseTitle"] = title;
    record["data"]["courseIntroduction"] = "<h1>{title}</h1>";
    record["data"]["schedule"][0]["subList"][0]["subList"][0]["lesson"]["lessonTitle"] = "听 {next:1025}";
    ASSERT_TRUE(core::File::writeAtomically(dir / "detail-1024.json", record.dump()));
    lmdemo::DemoCourses courses(demo.orders());
    courses.load(dir, core::now());

    const std::string page = courses.page("<h1>{title:1024}</h1><p>{course:1024}</p><p>{next:1025}</p>");
    // find equal to rfind means the next-lesson text of 1025 appears at most once: from the
    // template's own {next:1025}, and not again from the title or the lesson text.
    EXPECT_EQ(page.find(courses.nextLessonText("1025")), page.rfind(courses.nextLessonText("1025"))) << page;
    EXPECT_NE(page.find("<h1>" + title + "</h1>"), std::string::npos) << page;
    // {course:1024} makes a link whose text is the title exactly as stored.
    EXPECT_NE(page.find("\">" + title + "</a>"), std::string::npos) << page;
    // Its introduction and a message alike.
    EXPECT_NE(core::asText(courses.detail("1024", false)["courseIntroduction"]).find("<h1>" + title + "</h1>"), std::string::npos);
    // {first:1024} gives the first lesson's title without filling the placeholder inside it.
    EXPECT_EQ(courses.expand("{first:1024}"), "听 {next:1025}");
    // The teacher's page links the course as every page does.
    const std::string teacher = courses.teacherPage("t01");
    EXPECT_NE(teacher.find(lmdemo::detailLink("1024", title)), std::string::npos) << teacher;
    // The id is percent-escaped: "10&24\"" becomes "10%2624%22", and a real quote still closes the
    // attribute after it.
    EXPECT_NE(lmdemo::detailLink("10&24\"", "x").find("courseId=10%2624%22\""), std::string::npos);
}
