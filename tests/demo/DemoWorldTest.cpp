#include "testing/DemoWorldFixture.h"

TEST_F(DemoWorldTest, SignUpsPaymentsAndCancellationsShowOnEveryScreenAtOnce)
{
    signIn();
    const std::map<std::string, bool> start = {{"1024", true},  {"1025", true},  {"1026", false},
                                               {"1027", false}, {"1028", false}, {"1029", true}};
    for (const auto& [id, bought] : start)
        expectAgreement(id, bought);
    int coins = balance();
    const Json phone = {{"mobile", "13800138000"}};

    // A free sign-up: one more learner, nothing spent.
    const int before = core::asInt(seen("1026").card["userNum"]);
    EXPECT_EQ(site("POST", "pay/freeSubmit/1026.json", {{"json", phone.dump()}})["success"], 1);
    expectAgreement("1026", true);
    EXPECT_EQ(core::asInt(seen("1026").card["userNum"]), before + 1);
    EXPECT_EQ(balance(), coins);

    // A paid sign-up spends the price.
    Json paid = phone;
    paid["price"] = core::asText(seen("1028").detail["courseSalePrice"]);
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", paid.dump()}})["status"], 1);
    expectAgreement("1028", true);
    EXPECT_EQ(balance(), coins - 199);
    coins -= 199;

    // Paying the unpaid order of a course makes it the learner's.
    const std::string order = unpaidOrder("1027");
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", order}})["status"]), 1);
    expectAgreement("1027", true);
    EXPECT_EQ(balance(), coins - 399);
    coins -= 399;

    // Cancelling an unpaid order changes no course and no balance; a paid one cannot be cancelled.
    const std::string package = unpaidOrder("5001");
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(core::asInt(site("GET", "api/order/cancel.json", {{"orderid", package}})["success"]), 1);
    const core::Json cancelled = demo.orders().order(package);
    EXPECT_EQ(core::asInt(cancelled["status"]), 12);
    for (const auto& one : cancelled["item"]["courses"])
        expectOwned(core::asText(one["courseId"]), false);
    EXPECT_EQ(core::asInt(site("GET", "api/order/cancel.json", {{"orderid", order}})["success"]), 0);
    for (const auto& [id, bought] : start)
        expectAgreement(id, true);
    EXPECT_EQ(balance(), coins);

    // Signed up already: no second order.
    EXPECT_EQ(site("POST", "pay/freeSubmit/1026.json", {{"json", phone.dump()}})["info"], "您已报名该课程");
}

TEST_F(DemoWorldTest, EveryCourseTheZonesListOpensWithTheCardsFacts)
{
    for (const char* zone : {"1", "2", "3", "4", "5"}) {
        for (size_t page = 1;; ++page) {
            const Json data = core::at(course("list.json", {{"cateId", zone}, {"page", page}, {"tag", 0}}), "data");
            const Json& cards = core::at(data, page == 1 ? "courseList" : "courseInfoList");
            if (cards.empty())
                break;
            for (const auto& card : cards) {
                const std::string id = core::asText(card["courseId"]);
                SCOPED_TRACE("zone " + std::string(zone) + " course " + id);
                const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
                ASSERT_TRUE(detail.is_object());
                EXPECT_FALSE(core::asText(card["courseTitle"]).empty());
                // The card opens the course's own screen, where it can be signed up for.
                EXPECT_FALSE(core::asBool(card["wapPage"]));
                for (const char* key : {"courseTitle", "courseSalePrice", "courseTime", "isBuy"})
                    EXPECT_EQ(core::asText(card[key]), core::asText(detail[key])) << key;
                // The detail strikes out a higher price, never the price itself.
                EXPECT_GT(core::asDouble(detail["courseOriginalPrice"]), core::asDouble(detail["courseSalePrice"]));
            }
        }
    }
}

// A schedule with classes still to come lies on the demo clock: each lesson on its day, the
// coming ones not started (a flat, dated timeline), never a list that plays every lesson now.
TEST_F(DemoWorldTest, EveryScheduleWithComingClassesListsThemOnTheirDaysNotYetPlayable)
{
    signIn();
    const double now = core::now() * 1000;
    int coming = 0;
    for (const auto& id : demo.courses().courseIds()) {
        SCOPED_TRACE(id);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        const Json& tab = detail["schedule"][0];
        bool ahead = false;
        for (const auto& chapter : tab["subList"])
            for (const auto& entry : chapter["subList"]) {
                const double start = core::asDouble(entry["lesson"]["startTime"]);
                ahead = ahead || start > now;
                EXPECT_EQ(core::asInt(entry["lesson"]["status"]), start > now ? 0 : now < start + 90 * 60 * 1000 ? 1 : 2);
            }
        if (ahead) {
            ++coming;
            EXPECT_EQ(core::asInt(tab["category"]), 0) << "a foldable list plays every lesson";
        }
    }
    EXPECT_GE(coming, 4) << "2003 and 2008 among them";
}

TEST_F(DemoWorldTest, TheLiveHostTeachesTheLessonTheDetailAndMyCoursesShowLive)
{
    signIn();
    const auto [courseId, lessonKey] = demo.courses().teachingNow();
    ASSERT_EQ(courseId, "1025") << "the demo's class is taught now, whenever it starts";

    // The detail's flat schedule: exactly that lesson is live.
    std::vector<std::string> live;
    const Json detail = core::at(course("detail.json", {{"courseId", courseId}}), "data");
    for (const auto& tab : detail["schedule"])
        for (const auto& chapter : tab["subList"])
            for (const auto& entry : chapter["subList"])
                if (core::asInt(entry["lesson"]["status"]) == 1)
                    live.push_back(core::asText(entry["lesson"]["lessonId"]) + "-" + core::asText(entry["lesson"]["subLessonId"]));
    EXPECT_EQ(live, std::vector<std::string>{lessonKey});

    // My courses enters the same lesson.
    bool listed = false;
    const Json mine = course("mycourse.json");
    for (const auto& item : core::at(core::at(mine, "data"), "startCourses"))
        if (core::asText(item["courseId"]) == courseId) {
            listed = true;
            EXPECT_TRUE(core::asBool(item["live"]));
            EXPECT_EQ(core::asText(item["lesson"]) + "-" + core::asText(item["subLesson"]), lessonKey);
        }
    EXPECT_TRUE(listed);

    // The live host: that lesson live, the course's recorded lessons replays, titled by their lesson.
    auto entry = [&](const std::string& key) {
        const auto result = net::sendSynchronousRequest(
            net::HttpRequest::get(demo.server().url("live", "/validateAndEntry?courseId=" + courseId + "&lessonId=" + key + "&sign=S")));
        return core::at(core::parseJson(result.response.body).value_or(Json()), "value");
    };
    const Json now = entry(lessonKey);
    EXPECT_TRUE(core::asBool(now["teachingNow"]));
    EXPECT_EQ(core::asText(now["title"]), "阅读理解方法论 · 直播");
    const Json earlier = entry("102501-1");
    EXPECT_FALSE(core::asBool(earlier["teachingNow"]));
    EXPECT_EQ(core::asText(earlier["title"]), "长难句拆解 · 回放");

    // An hour and a half later the class is over everywhere.
    advance(lmdemo::DemoCourses::kLessonMinutes * 60);
    EXPECT_FALSE(core::asBool(entry(lessonKey)["teachingNow"]));
    const Json later = course("mycourse.json");
    for (const auto& item : core::at(core::at(later, "data"), "startCourses"))
        EXPECT_FALSE(core::asBool(item["live"])) << core::asText(item["courseId"]);
}

// The class plays for the whole lesson: its stream goes on past the stream file's ten minutes,
// without a gap or a step back in time where one pass of the file meets the next.
// The class's notices welcome the learners before the course's first class, not after it.
TEST_F(DemoWorldTest, TheWelcomeIsPostedBeforeTheFirstClass)
{
    const auto [id, key] = demo.courses().teachingNow();
    const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
    double first = core::now();
    for (const auto& chapter : detail["schedule"][0]["subList"])
        for (const auto& entry : chapter["subList"])
            first = std::min(first, core::asDouble(entry["lesson"]["startTime"]) / 1000);
    bool welcomed = false;
    const Json notices = live("/allNotice", id, key);
    for (const auto& notice : core::asArray(notices))
        if (core::asText(notice["value"]).find("欢迎") != std::string::npos) {
            welcomed = true;
            EXPECT_LT(core::asDouble(notice["sendTime"]) / 1000, first) << core::asText(notice["value"]);
        }
    EXPECT_TRUE(welcomed);
}

TEST_F(DemoWorldTest, TheClassStreamRunsAsLongAsTheLesson)
{
    const auto [courseId, lessonKey] = demo.courses().teachingNow();
    const auto entered = net::sendSynchronousRequest(
        net::HttpRequest::get(demo.server().url("live", "/validateAndEntry?courseId=" + courseId + "&lessonId=" + lessonKey + "&sign=S")));
    const std::string stream = core::asText(core::at(core::at(core::parseJson(entered.response.body).value_or(Json()), "value"), "pullAddressScreenRtmp"));
    ASSERT_TRUE(stream.starts_with("http://")) << stream;

    const auto file = home() / "class-stream.mp4";
    std::ofstream(file, std::ios::binary) << body(stream);
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, file.c_str(), nullptr, nullptr), 0) << stream;
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    const double lesson = lmdemo::DemoCourses::kLessonMinutes * 60;
    EXPECT_GE(double(format->duration) / AV_TIME_BASE, lesson) << "as long as the lesson";
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    const double unit = av_q2d(format->streams[video]->time_base);
    // Across the end of the first pass and into the lesson's last minute, pictures keep coming.
    for (const double from : {595.0, lesson - 60}) {
        SCOPED_TRACE(from);
        ASSERT_GE(avformat_seek_file(format, -1, INT64_MIN, int64_t(from * AV_TIME_BASE), int64_t(from * AV_TIME_BASE), 0), 0);
        AVPacket* packet = av_packet_alloc();
        double last = -1, gap = 0;
        while (last < from + 10 && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video && packet->dts != AV_NOPTS_VALUE) {
                const double at = double(packet->dts) * unit;
                if (last >= 0) {
                    EXPECT_GT(at, last) << "time runs on";
                    gap = std::max(gap, at - last);
                }
                last = at;
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        EXPECT_GE(last, from + 10) << "the stream ended";
        EXPECT_LT(gap, 1) << "a picture at least every second";
    }
    avformat_close_input(&format);
}

TEST_F(DemoWorldTest, EveryOptimisedNodeServesTheStreamsTheClassPlays)
{
    // The vendor's lookup as the network optimisation screen makes it.
    const auto lookup = net::sendSynchronousRequest(
        net::HttpRequest::get(demo.server().url("cdn", "/api/service-ip.action", true) + "?u=a&p=b&channel=pull&viewname=ct_east"));
    ASSERT_EQ(lookup.response.status, 200);
    const std::string list = core::asText(core::at(core::at(core::at(core::at(core::parseJson(lookup.response.body).value_or(Json()), "channels"), "pull"), "ct_east"), "ct"));
    std::vector<std::string> nodes;
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(';', at), list.size());
        if (end > at)
            nodes.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_FALSE(nodes.empty());

    // The live stream and a recording, each asked of every node the way the player asks it: the
    // address's host moves into the path behind the node.
    const auto [courseId, lessonKey] = demo.courses().teachingNow();
    std::vector<std::string> played;
    for (const auto& [key, member] : {std::pair{lessonKey, "pullAddressScreenRtmp"}, std::pair{std::string("102501-1"), "recordScreenRtmpUrl"}}) {
        const auto result = net::sendSynchronousRequest(
            net::HttpRequest::get(demo.server().url("live", "/validateAndEntry?courseId=" + courseId + "&lessonId=" + key + "&sign=S")));
        played.push_back(core::asText(core::at(core::at(core::parseJson(result.response.body).value_or(Json()), "value"), member)));
    }
    for (const auto& address : played) {
        ASSERT_TRUE(address.starts_with("http://"));
        const auto origin = net::sendSynchronousRequest(net::HttpRequest::get(address));
        ASSERT_EQ(origin.response.status, 200);
        for (const auto& node : nodes) {
            SCOPED_TRACE(node + " " + address);
            const auto relayed = net::sendSynchronousRequest(net::HttpRequest::get("http://" + node + "/" + address.substr(7) + "?wsiphost=local"));
            ASSERT_FALSE(relayed.error);
            EXPECT_EQ(relayed.response.status, 200);
            EXPECT_TRUE(relayed.response.body == origin.response.body) << "the same stream";
        }
    }
}

// Lessons are placed in the device's zone, the one the client's rows are drawn in, whatever the C
// library's zone says.
TEST_F(DemoWorldTest, LessonTimesAreTheCourseTextsClockInTheDevicesTimeZone)
{
    TimeZone machine("Pacific/Kiritimati");
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        SCOPED_TRACE(zone);
        core::DateFormatter::setDefaultTimeZone(zone);
        lmdemo::DemoCourses courses(demo.orders());
        courses.load(lmdemo::DemoPlatform::defaultDataDir(), core::now());
        for (const auto& [id, clock] : {std::pair{"1024", "19:30"}, std::pair{"1026", "20:00"}, std::pair{"1027", "20:00"}}) {
            const Json detail = courses.detail(id, false);
            EXPECT_NE(core::asText(detail["courseTime"]).find(clock), std::string::npos) << id << ": " << core::asText(detail["courseTime"]);
            const Json& lesson = detail["schedule"][0]["subList"][0]["subList"][0]["lesson"];
            EXPECT_EQ(localClock(core::asDouble(lesson["startTime"])), clock) << id;
        }
        // The course taught now starts within the half hour the demo started in.
        const double start = courses.lessonStart("1025", "102503-3");
        EXPECT_LE(start, core::now());
        EXPECT_GT(start, core::now() - 30 * 60);
        const Json taught = courses.detail("1025", false);
        EXPECT_NE(core::asText(taught["courseTime"]).find(localClock(start * 1000)), std::string::npos);
        // The text spans the schedule, from its first lesson, not the older recordings of a later tab.
        const double first = core::asDouble(taught["schedule"][0]["subList"][0]["subList"][0]["lesson"]["startTime"]) / 1000;
        EXPECT_TRUE(core::asText(taught["courseTime"]).starts_with(localText(first, "M月d日") + "-")) << core::asText(taught["courseTime"]);
    }
}

TEST_F(DemoWorldTest, TheClassScriptAsksItsQuestionOnceAndLeavesTimeToAnswer)
{
    const auto data = core::parseJson(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "live.json").value_or(""));
    ASSERT_TRUE(data);
    const Json& lines = core::at(*data, "live");
    lmdemo::LiveScript script(lines);
    // Each line said, with the seconds until the next.
    std::vector<std::pair<std::string, double>> said;
    for (size_t n = 0; n < lines.size() * 3; ++n) {
        const Json line = script.line(n);
        ASSERT_FALSE(line.is_null());
        said.push_back({core::asText(core::at(line, "type")), script.timeOf(n + 1) - script.timeOf(n)});
    }
    auto count = [&](const std::string& type) {
        return std::count_if(said.begin(), said.end(), [&](const auto& s) { return s.first == type; });
    };
    for (const char* type : {"question", "answerStatistics", "stopSubmitAnswer", "noticeAll"})
        EXPECT_EQ(count(type), 1) << type << ": said on the first pass only";
    // The question stays open for tens of seconds, then the statistics stay up a while.
    auto question = std::find_if(said.begin(), said.end(), [](const auto& s) { return s.first == "question"; });
    ASSERT_NE(question, said.end());
    EXPECT_GE(question->second, 30);
    EXPECT_EQ((question + 1)->first, "answerStatistics");
    EXPECT_GE((question + 1)->second, 10);
    // Chat goes on at its pace after the first pass; a class just joined hears the last lines at once.
    EXPECT_EQ(said.back().second, lmdemo::LiveScript::kLineInterval);
    EXPECT_LT(said.front().second, 1);
}

TEST_F(DemoWorldTest, AnEntryHearsTheClassAsItIsOnTheDemoClock)
{
    const auto data = core::parseJson(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "live.json").value_or(""));
    ASSERT_TRUE(data);
    const Json& lines = core::at(*data, "live");
    lmdemo::LiveScript script(lines);
    const auto types = [](const Json& batch) {
        std::vector<std::string> out;
        for (const auto& line : batch)
            out.push_back(core::asText(core::at(line, "type")));
        return out;
    };
    const auto teacher = [&](const Json& batch) {
        auto all = types(batch);
        all.erase(std::remove(all.begin(), all.end(), ""), all.end());
        return all;
    };
    // The clock and the count of lines said agree, through the first pass and the chat passes.
    for (size_t n = lmdemo::LiveScript::kCatchUpLines; n < lines.size() * 3; ++n) {
        EXPECT_GT(script.saidBy(script.timeOf(n)), n) << n;
        EXPECT_LE(script.saidBy(script.timeOf(n) - 1e-6), n) << n;
    }
    size_t question = 0, statistics = 0, stop = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string type = core::asText(core::at(lines[i], "type"));
        if (type == "question")
            question = i;
        else if (type == "answerStatistics")
            statistics = i;
        else if (type == "stopSubmitAnswer")
            stop = i;
    }
    ASSERT_TRUE(question && statistics > question && stop > statistics);

    struct Case {
        const char* when;
        double seconds;
        std::vector<std::string> teacher; // what steers the screen, after the chat lines
    };
    // The notice given as the class opens is in force for the rest of it.
    const Case cases[] = {
        {"the first entry", 0, {"noticeAll"}},
        {"the question open", script.timeOf(question) + 1, {"noticeAll", "question"}},
        {"its statistics out", script.timeOf(statistics) + 1, {"noticeAll", "question", "answerStatistics"}},
        {"the question stopped", script.timeOf(stop) + 1, {"noticeAll"}},
        {"an hour on", 3600, {"noticeAll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const Json batch = script.catchUp(c.seconds);
        EXPECT_EQ(teacher(batch), c.teacher);
        for (const auto& line : batch)
            EXPECT_LE(core::asDouble(core::at(line, "second")), c.seconds) << "each line told with the time it was said";
        const auto all = types(batch);
        const size_t chat = size_t(std::count(all.begin(), all.end(), ""));
        size_t chatSaid = 0;
        for (size_t n = 0; n < script.saidBy(c.seconds); ++n)
            chatSaid += core::asText(core::at(script.line(n), "type")).empty();
        EXPECT_EQ(chat, std::min(chatSaid, lmdemo::LiveScript::kCatchUpLines)) << "the newest lines said";
        // They are the last chat lines said by then, in order, the newest last.
        size_t n = script.saidBy(c.seconds);
        while (n > 0 && !core::asText(core::at(script.line(n - 1), "type")).empty())
            --n;
        ASSERT_GT(n, 0u);
        EXPECT_EQ(batch[chat - 1]["value"], script.line(n - 1)["value"]);
        EXPECT_EQ(core::asDouble(batch[chat - 1]["second"]), script.timeOf(n - 1));
    }
}

TEST_F(DemoWorldTest, TheDemosServerThreadsAreFewAndNamed)
{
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
    holdClockUntil([&] {
        names = threadNames();
        return names["demo-http"] + names["demo-https"] == 2 * int(lmdemo::DemoPlatform::kServerWorkers) && names["demo-live"] == 1 &&
               names["broker-accept"] == 1;
    });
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
    for (auto it = std::sregex_iterator(text.begin(), text.end(), address); it != std::sregex_iterator(); ++it)
        links.insert(it->str());
}

// Whether FFmpeg, as the player runs it, opens the bytes as a video of some length.
bool playable(const std::string& bytes, const std::filesystem::path& file)
{
    std::ofstream(file, std::ios::binary) << bytes;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0)
        return false;
    const bool ok = avformat_find_stream_info(format, nullptr) >= 0 && format->duration > AV_TIME_BASE;
    avformat_close_input(&format);
    return ok;
}

} // namespace

TEST_F(DemoWorldTest, EveryAddressTheDemoNamesIsServedAndShows)
{
    signIn();
    std::set<std::string> links;
    const Json index = course("index.json", {{"type", "ios"}});
    collectLinks(index.dump(), links);
    for (const auto& card : index["data"]["courseInfoList"])
        if (core::asBool(card["wapPage"]))
            links.insert("http://course.example.test/course/detail/" + core::asText(card["courseId"]));
    for (const auto& id : demo.courses().courseIds())
        collectLinks(course("detail.json", {{"courseId", id}}).dump(), links);
    collectLinks(course("mycourse.json").dump(), links);
    collectLinks(course("mycourse.json", {{"expire", 1}}).dump(), links);
    collectLinks(course("msg.json", {{"len", 50}}).dump(), links);
    collectLinks(core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "live.json").value_or(""), links);
    const auto [courseId, lessonKey] = demo.courses().teachingNow();
    collectLinks(net::sendSynchronousRequest(net::HttpRequest::get(demo.server().url(
                     "live", "/validateAndEntry?courseId=" + courseId + "&lessonId=" + lessonKey + "&sign=S")))
                     .response.body,
                 links);
    ASSERT_GT(links.size(), 40u);

    std::set<std::string> checked;
    int routes = 0;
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
        if (name.ends_with(".png")) {
            EXPECT_TRUE(ui::Image::fromData(body, 2));
        } else if (name.ends_with(".mp4") || name.ends_with(".m3u8") || name.ends_with(".flv")) {
            EXPECT_TRUE(playable(body, home() / name));
        } else if (name.ends_with(".css")) {
            EXPECT_EQ(body.find("<"), std::string::npos) << "a style sheet";
        } else {
            EXPECT_NE(body.find("</html>"), std::string::npos) << "a page";
            // The page's own links and pictures, once.
            collectLinks(body, links);
            // A course a page names opens its detail, where one signs up, not the course site's page.
            EXPECT_EQ(body.find("href=\"http://course.example.test/course/detail/"), std::string::npos);
            static const std::regex route(R"re(href="lm://courseDetail\?courseId=(\d+)")re");
            for (auto it = std::sregex_iterator(body.begin(), body.end(), route); it != std::sregex_iterator(); ++it) {
                EXPECT_TRUE(demo.courses().exists((*it)[1].str())) << (*it)[0].str();
                ++routes;
            }
        }
    }
    EXPECT_GT(checked.size(), 60u);
    EXPECT_GT(routes, 20);

    // A lesson's download is the file its record describes.
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        for (const auto& tab : detail["schedule"])
            for (const auto& chapter : tab["subList"])
                for (const auto& entry : chapter["subList"]) {
                    const Json& record = core::at(entry["lesson"], "recordInfo");
                    if (!record.is_object())
                        continue;
                    SCOPED_TRACE(core::asText(record["name"]));
                    const auto result = net::sendSynchronousRequest(net::HttpRequest::get(core::asText(record["downloadUrl"])));
                    EXPECT_EQ(result.response.body.size(), core::asInt64(record["size"]));
                    EXPECT_EQ(core::Crypto::md5Hex(result.response.body), core::asText(record["md5"]));
                }
    }
}

TEST_F(DemoWorldTest, SignedOutNothingIsOwnedAndTheLearnersRecordsAreRefused)
{
    for (const char* id : {"1024", "1025", "1026", "1027", "1028", "1029"}) {
        SCOPED_TRACE(id);
        const Seen s = seen(id);
        EXPECT_EQ(core::asInt(s.card["isBuy"]), 0) << "the card";
        EXPECT_EQ(core::asInt(s.detail["isBuy"]), 0) << "the detail";
        EXPECT_FALSE(s.inMyCourses);
        EXPECT_FALSE(s.paidOrder);
    }
    EXPECT_EQ(core::asText(course("mycourse.json")["error"]), "请先登录");
    const Json orders = course("myOrder.json", {{"offset", 0}, {"length", 10}});
    EXPECT_FALSE(core::asBool(orders["status"]));
    EXPECT_FALSE(orders["data"].is_array()) << "no order is listed";
    EXPECT_EQ(core::asText(course("order/detail.json", {{"id", unpaidOrder("1027")}})["error"]), "请先登录");
    EXPECT_EQ(core::asText(course("user/balance.json")["error"]), "请先登录");
    EXPECT_EQ(core::asText(course("msg.json", {{"len", 10}})["error"]), "请先登录");
    EXPECT_NE(core::asInt(site("GET", "user/address/getUserAllAddress.json", Json::object())["success"]), 1);

    // Nothing is bought or paid without a session.
    const Json text = {{"mobile", "13800138000"}, {"price", "199"}};
    EXPECT_EQ(core::asText(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", text.dump()}})["error"]), "请先登录");
    EXPECT_EQ(core::asText(course("orderSubmit.json", {{"orderId", unpaidOrder("1027")}})["error"]), "请先登录");
    EXPECT_EQ(core::asText(site("GET", "api/order/cancel.json", {{"orderid", unpaidOrder("1027")}})["info"]), "请先登录");
    EXPECT_FALSE(demo.courses().bought("1028"));

    // The same replies with the session are the learner's; the number signed up is everyone's.
    std::map<std::string, std::string> countsOut;
    for (const auto& id : demo.courses().courseIds())
        countsOut[id] = core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["userNum"]);
    signIn();
    expectAgreement("1024", true);
    expectAgreement("1028", false);
    for (const auto& [id, count] : countsOut)
        EXPECT_EQ(core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["userNum"]), count) << id;
}

TEST_F(DemoWorldTest, ACourseIsChargedOnceAndAPackageOwnsItsCourses)
{
    signIn();
    int coins = balance();
    // One standing order per course: signing up pays the course's unpaid order, no second one.
    const std::string standing = unpaidOrder("1027");
    ASSERT_FALSE(standing.empty());
    const size_t orders = demo.orders().orders().size();
    const Json text = {{"mobile", "13800138000"}, {"price", "399"}, {"address", demo.orders().defaultAddress()}};
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1027"}, {"json", text.dump()}})["status"], 1);
    coins -= 399;
    EXPECT_EQ(balance(), coins);
    EXPECT_EQ(demo.orders().orders().size(), orders);
    EXPECT_EQ(core::asInt(demo.orders().order(standing)["status"]), 11);
    EXPECT_TRUE(unpaidOrder("1027").empty()) << "no order left to continue paying";
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1027"}, {"json", text.dump()}})["error"], "您已报名该课程");
    EXPECT_EQ(balance(), coins);
    int paid = 0;
    for (const auto& order : demo.orders().orders())
        paid += core::asText(order["itemId"]) == "1027" && core::asInt(order["status"]) == 11;
    EXPECT_EQ(paid, 1);

    // Paying a package makes each of its courses the learner's, on every screen, and an order
    // left unpaid for one of them lapses: paying it could only be refused.
    const std::string package = unpaidOrder("5001");
    ASSERT_FALSE(package.empty());
    const Json courses = demo.orders().order(package)["item"]["courses"];
    ASSERT_GE(courses.size(), 2u);
    for (const auto& one : courses)
        EXPECT_EQ(core::asInt(core::at(course("detail.json", {{"courseId", one["courseId"]}}), "data")["isBuy"]), 0);
    const std::string single = demo.orders().addOrder(
        {{"itemId", courses[0]["courseId"]}, {"itemType", 1}, {"status", 10}, {"payPrice", 299}, {"item", {{"courseTitle", courses[0]["courseTitle"]}}}});
    EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", package}})["status"]), 1);
    EXPECT_EQ(core::asInt(demo.orders().order(single)["status"]), 0) << "已失效";
    for (const auto& one : courses) {
        const std::string id = core::asText(one["courseId"]);
        expectOwned(id, true);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        Json signUp = text;
        signUp["price"] = core::asText(detail["courseSalePrice"]);
        EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", id}, {"json", signUp.dump()}})["error"], "您已报名该课程");
    }
}

TEST_F(DemoWorldTest, EveryPriceIsWhatTheCoinsTakeAndAnOrderShowsWhatWasTaken)
{
    signIn();
    // Coins are whole: a price in cents would show one figure and take another.
    for (const auto& order : demo.orders().orders())
        EXPECT_EQ(core::asDouble(order["payPrice"]), std::ceil(core::asDouble(order["payPrice"]))) << core::asText(order["orderId"]);
    for (const auto& id : demo.courses().courseIds()) {
        const double price = core::asDouble(core::at(course("detail.json", {{"courseId", id}}), "data")["courseSalePrice"]);
        EXPECT_EQ(price, std::ceil(price)) << id;
    }
    for (const char* item : {"5001", "1027"}) {
        SCOPED_TRACE(item);
        const int coins = balance();
        const std::string order = unpaidOrder(item);
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", order}})["status"]), 1);
        const Json shown = core::at(course("order/detail.json", {{"id", order}}), "data");
        EXPECT_EQ(core::asDouble(shown["payPrice"]), coins - balance());
    }
}

namespace {

// The coin account's hook that holds the first payment until released, as a slow payment
// would, while letting every later one through at once.
class HeldPayment {
public:
    std::function<bool(int, const std::string&)> hook()
    {
        return [this](int, const std::string&) {
            std::unique_lock lock(m_mutex);
            const bool first = m_calls++ == 0;
            m_changed.notify_all();
            if (first)
                m_changed.wait(lock, [this] { return m_released; });
            return true;
        };
    }
    // Waits for the first payment to be held; false when none came.
    bool waitForFirst()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_calls > 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_released = false;
};

} // namespace

TEST_F(DemoWorldTest, TwoPaymentsAtOnceChargeOnce)
{
    signIn();
    const Json text = {{"mobile", "13800138000"}, {"price", "199"}};
    struct Case {
        const char* name;
        std::function<Json()> pay;
    };
    const Case cases[] = {
        {"an unpaid order paid twice", [&] { return course("orderSubmit.json", {{"orderId", unpaidOrder("1027")}}); }},
        {"a sign-up sent twice", [&] { return site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", text.dump()}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPayment held;
        demo.orders().setPayWithCoins(held.hook());
        demo.signUp().setDebit(held.hook());
        Json first;
        std::thread firstPayment([&] { first = c.pay(); });
        const bool reached = held.waitForFirst();
        const Json second = reached ? c.pay() : Json();
        held.release();
        firstPayment.join();
        ASSERT_TRUE(reached) << "the first payment never reached the coins";
        EXPECT_EQ(held.calls(), 1) << "charged twice";
        EXPECT_EQ(core::asInt(first["status"]), 1) << first.dump();
        EXPECT_EQ(core::asInt(second["status"]), 0) << second.dump();
    }
}

TEST_F(DemoWorldTest, EachRecordedLessonPlaysItsOwnRecordingWithItsOwnChat)
{
    signIn();
    std::set<std::string> addresses;
    size_t recorded = 0;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        for (const auto& [key, lesson] : lessons(detail)) {
            if (core::asInt(lesson["status"]) != 2)
                continue;
            SCOPED_TRACE(id + " " + key);
            // A lesson offering a replay plays its own recording, at an address of its own.
            const Json entered = live("/validateAndEntry", id, key);
            EXPECT_FALSE(core::asBool(entered["teachingNow"]));
            EXPECT_EQ(core::asText(entered["recordScreenRtmpUrl"]), core::asText(lesson["videoUrl"]));
            EXPECT_TRUE(addresses.insert(core::asText(lesson["videoUrl"])).second) << "shared with another lesson";
            ++recorded;
        }
    }
    EXPECT_GT(recorded, 40u);

    // Two replays: different videos, each chat about its own lesson.
    std::set<std::string> videos;
    for (const auto& [id, key, title] : {std::tuple{"1025", "102501-1", "长难句拆解"}, std::tuple{"1028", "102801-1", "会议英语"}}) {
        SCOPED_TRACE(key);
        const std::string video = body(core::asText(live("/validateAndEntry", id, key)["recordScreenRtmpUrl"]));
        EXPECT_TRUE(playable(video, home() / (std::string(key) + ".mp4")));
        videos.insert(video);
        const Json chat = live("/chatRecords", id, key);
        ASSERT_FALSE(chat.empty());
        EXPECT_NE(core::asText(chat[0]["value"]).find(title), std::string::npos) << chat.dump();
        const double start = demo.courses().lessonStart(id, key) * 1000;
        for (const auto& line : chat)
            EXPECT_GE(core::asDouble(line["sendTime"]), start);
    }
    EXPECT_EQ(videos.size(), 2u);
}

// A lesson once given is recorded, and its recording downloads; a class live now or still to come
// offers none yet, and gets one as soon as it is over.
TEST_F(DemoWorldTest, EveryLessonGivenHasItsDownloadAndNoneAhead)
{
    signIn();
    const auto check = [&] {
        for (const auto& id : demo.courses().courseIds()) {
            const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
            for (const auto& tab : detail["schedule"])
                for (const auto& chapter : tab["subList"])
                    for (const auto& entry : chapter["subList"]) {
                        const Json& lesson = entry["lesson"];
                        SCOPED_TRACE(id + " " + core::asText(tab["title"]) + " " + core::asText(lesson["lessonTitle"]));
                        const Json& record = core::at(lesson, "recordInfo");
                        EXPECT_EQ(record.is_object(), core::asInt(lesson["status"]) == 2) << "given, it downloads";
                        if (record.is_object()) {
                            EXPECT_TRUE(core::asText(record["downloadUrl"]).starts_with("http://"));
                        }
                    }
        }
    };
    check();
    const auto [courseId, lessonKey] = demo.courses().teachingNow();
    ASSERT_FALSE(courseId.empty());
    advance(lmdemo::DemoCourses::kLessonMinutes * 60);
    check();
}

// Only a bought course opens its lessons, so no lesson is offered for trying before buying.
TEST_F(DemoWorldTest, NoLessonIsOfferedForTryingBeforeBuying)
{
    std::vector<std::string> texts;
    for (const auto& id : demo.courses().courseIds())
        texts.push_back(course("detail.json", {{"courseId", id}}).dump());
    for (const char* path : {"/activity/season.html", "/activity/free.html", "/topic/special.html", "/service/chat", "/service/weibo", "/sw/m/1019046"})
        texts.push_back(body(demo.server().url("course", path)));
    for (const auto& text : texts)
        for (const char* word : {"试听", "试看", "免费观看"})
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text.substr(0, 200);
}

// A lesson downloaded from the picker or from a replay screen takes its record from the detail;
// the download centre replays it under the record's lesson id, the detail's "看录播" under the
// id it composes. Either way the lesson's discussion comes.
TEST_F(DemoWorldTest, EveryDownloadReplaysWithItsLessonsDiscussionWhicheverScreenOpensIt)
{
    signIn();
    size_t records = 0;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        for (const auto& [key, lesson] : lessons(detail)) {
            const Json& record = core::at(lesson, "recordInfo");
            if (!record.is_object())
                continue;
            SCOPED_TRACE(id + " " + key);
            ++records;
            // As the detail composes the id for the local player.
            std::string composed = key;
            if (const std::string schedule = core::asText(lesson["scheduleId"]); !schedule.empty() && schedule != "0")
                composed += "-" + core::asText(lesson["subLessonId"]);
            EXPECT_EQ(core::asText(record["lessonId"]), composed) << "the record names its lesson as the detail does";
            for (const auto& asked : {composed, core::asText(record["lessonId"])}) {
                const Json chat = live("/chatRecords", core::asText(record["courseId"]), asked);
                ASSERT_TRUE(chat.is_array() && !chat.empty()) << asked;
                EXPECT_NE(core::asText(chat[0]["value"]).find(core::asText(lesson["lessonTitle"])), std::string::npos) << chat.dump();
            }
        }
    }
    EXPECT_GT(records, 10u);
    // A download made before its record named the lesson so still finds its lines.
    EXPECT_FALSE(live("/chatRecords", "1029", "102901").empty());
}

namespace {

std::string dateTime(double seconds) { return localText(seconds, "yyyy-MM-dd HH:mm"); }

} // namespace

TEST_F(DemoWorldTest, IntroductionsAndCoursesTellWhatTheRecordsHold)
{
    static const std::regex placeholder(R"(\{(title|time|count|hours|teachers|timetable|course:\d*|next:\d*|first:\d*|clock|from|to)\})");
    for (const auto& id : demo.courses().courseIds()) {
        SCOPED_TRACE(id);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        // Every course has lessons and teachers, and hours that follow from its lessons.
        std::set<std::string> scheduled;
        for (const auto& chapter : detail["schedule"][0]["subList"]) {
            EXPECT_FALSE(chapter["subList"].empty()) << core::asText(chapter["title"]) << ": a chapter with nothing in it";
            for (const auto& entry : chapter["subList"])
                scheduled.insert(core::asText(entry["lesson"]["lessonId"]) + "-" + core::asText(entry["lesson"]["subLessonId"]));
        }
        EXPECT_FALSE(scheduled.empty());
        EXPECT_FALSE(detail["teacherList"].empty());
        EXPECT_EQ(core::asInt(detail["coursePeriod"]), int((scheduled.size() * 3 + 1) / 2));
        const std::string time = core::asText(detail["courseTime"]);
        if (const size_t at = time.find("共"); at != std::string::npos) {
            EXPECT_EQ(std::atoi(time.c_str() + at + std::string("共").size()), int(scheduled.size())) << time;
        }

        // The introduction names the same teachers, each linked to a page about them, and the same totals.
        const std::string intro = core::asText(detail["courseIntroduction"]);
        // Each thing it promises is taught: it shares a word with a lesson, or names a chapter.
        std::smatch promised;
        if (std::regex_search(intro, promised, std::regex("你将收获</h3>\\s*<ul>([\\s\\S]*?)</ul>"))) {
            std::vector<std::string> lessonTitles, chapterTitles;
            for (const auto& tab : detail["schedule"])
                for (const auto& chapter : tab["subList"]) {
                    chapterTitles.push_back(core::asText(chapter["title"]));
                    for (const auto& entry : chapter["subList"])
                        lessonTitles.push_back(core::asText(entry["lesson"]["lessonTitle"]));
                }
            static const std::regex item("<li>([^<]*)</li>");
            const std::string items = promised[1].str();
            for (auto it = std::sregex_iterator(items.begin(), items.end(), item); it != std::sregex_iterator(); ++it) {
                const std::string promise = (*it)[1].str();
                bool taught = std::any_of(chapterTitles.begin(), chapterTitles.end(), [&](const std::string& c) {
                    return !c.empty() && promise.find(c) != std::string::npos;
                });
                const auto chars = characters(promise);
                for (size_t i = 0; !taught && i + 1 < chars.size(); ++i)
                    taught = std::any_of(lessonTitles.begin(), lessonTitles.end(), [&](const std::string& l) {
                        return l.find(chars[i] + chars[i + 1]) != std::string::npos;
                    });
                EXPECT_TRUE(taught) << (*it)[1].str() << ": no lesson teaches it";
            }
        }
        EXPECT_FALSE(std::regex_search(intro, placeholder)) << intro;
        EXPECT_NE(intro.find("/demo/web/intro.css\""), std::string::npos) << "the site's look";
        EXPECT_EQ(intro.find("lm://teacher"), std::string::npos);
        EXPECT_NE(intro.find(std::to_string(scheduled.size()) + "课时（" + core::asText(detail["coursePeriod"]) + "小时）"), std::string::npos)
            << intro;
        for (const auto& teacher : detail["teacherList"]) {
            const std::string name = core::asText(teacher["name"]);
            const std::string link = "http://course.example.test/teacher/" + core::asText(teacher["teacherId"]);
            EXPECT_NE(intro.find("<a href=\"" + link + "\">" + name + "</a>"), std::string::npos) << name;
            const std::string page = body(link);
            EXPECT_NE(page.find("<h1>" + name + "</h1>"), std::string::npos);
            EXPECT_NE(page.find("\"lm://courseDetail?courseId=" + id + "\""), std::string::npos) << "the teacher's courses";
            // The course's line there counts its lessons once, rightly.
            std::smatch line;
            ASSERT_TRUE(std::regex_search(page, line, std::regex("courseId=" + id + R"re("[^<]*</a><br><span class="small">([^<]*)</span>)re")));
            const std::string text = line[1].str();
            static const std::regex count(R"(共(\d+)(讲|课时))");
            EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), count), std::sregex_iterator()), 1) << text;
            std::smatch counted;
            if (std::regex_search(text, counted, count)) {
                EXPECT_EQ(std::stoul(counted[1]), scheduled.size()) << text;
            }
        }
    }
}

// A course whose title names a subject or skill is taught by a teacher whose page says they teach it.
TEST_F(DemoWorldTest, EveryCourseOfASubjectHasATeacherOfThatSubject)
{
    const struct {
        const char* inTitle;
        const char* inDescription;
    } subjects[] = {{"政治", "政治"}, {"数学", "数学"}, {"日语", "日语"}, {"雅思", "雅思"}, {"考研", "考研"}, {"四级", "四六级"},
                    {"六级", "四六级"}, {"听力", "听力"}, {"口语", "口语"}, {"阅读", "阅读"},   {"写作", "写作"}};
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        const std::string title = core::asText(detail["courseTitle"]);
        for (const auto& subject : subjects) {
            if (title.find(subject.inTitle) == std::string::npos)
                continue;
            SCOPED_TRACE(title + ": " + subject.inTitle);
            EXPECT_TRUE(std::any_of(detail["teacherList"].begin(), detail["teacherList"].end(), [&](const Json& teacher) {
                return core::asText(teacher["description"]).find(subject.inDescription) != std::string::npos;
            })) << "no teacher of the subject";
        }
        // A recorded lesson of a skill is opened by a teacher of that skill, where the course has one.
        for (const auto& tab : detail["schedule"])
            for (const auto& chapter : tab["subList"])
                for (const auto& entry : chapter["subList"]) {
                    const Json& lesson = entry["lesson"];
                    const std::string taught = core::asText(chapter["title"]) + " " + core::asText(lesson["lessonTitle"]);
                    const Json chat = demo.courses().recordedChat(id, lmdemo::composedLessonId(lesson));
                    ASSERT_FALSE(chat.empty()) << taught;
                    const std::string teacherId = core::asText(chat[0]["senderId"]);
                    std::string description;
                    for (const auto& teacher : detail["teacherList"])
                        if (core::asText(teacher["teacherId"]) == teacherId)
                            description = core::asText(teacher["description"]);
                    for (const char* skill : {"听力", "阅读", "口语", "写作", "词汇", "翻译"}) {
                        const bool taughtHere = std::any_of(detail["teacherList"].begin(), detail["teacherList"].end(), [&](const Json& t) {
                            return core::asText(t["description"]).find(skill) != std::string::npos;
                        });
                        if (taught.find(skill) != std::string::npos && taughtHere) {
                            EXPECT_NE(description.find(skill), std::string::npos) << title << " 《" << taught << "》 given by " << core::asText(chat[0]["senderNickName"]);
                        }
                    }
                }
    }
}

// A course whose title names a skill teaches it: a chapter or lesson of its says so.
TEST_F(DemoWorldTest, EveryCourseOfASkillHasLessonsOfIt)
{
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        const std::string title = core::asText(detail["courseTitle"]);
        std::string taught;
        for (const auto& tab : detail["schedule"])
            for (const auto& chapter : tab["subList"]) {
                taught += core::asText(chapter["title"]) + "\n";
                for (const auto& entry : chapter["subList"])
                    taught += core::asText(entry["lesson"]["lessonTitle"]) + "\n";
            }
        for (const char* skill : {"听力", "口语", "阅读", "写作", "词汇", "翻译", "语法", "发音", "演讲", "作文", "数学", "概率", "政治", "专业课",
                                  "托福", "BEC", "KET", "新概念", "原版书", "Excel", "PPT", "沟通", "项目", "面试"})
            if (title.find(skill) != std::string::npos) {
                EXPECT_NE(taught.find(skill), std::string::npos) << title << " has no lesson of " << skill << ":\n" << taught;
            }
    }
}

TEST_F(DemoWorldTest, OrdersParcelsCoinsAndMessagesAgreeWithEachOtherAndTheClock)
{
    signIn();
    const double now = core::now() * 1000;
    const int startBalance = balance();
    // Orders: placed before now, paid after placing, a course bought before its last lesson;
    // a package's courses start when their first lessons do.
    // A free sign-up adds an order numbered as the others are.
    EXPECT_EQ(site("POST", "pay/freeSubmit/1026.json", {{"json", Json{{"mobile", "13800138000"}}.dump()}})["success"], 1);
    // Materials bought now, a course and a package with printed lectures.
    const Json withMaterials = {{"mobile", "13800138000"}, {"price", "399"}, {"address", demo.orders().defaultAddress()}};
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json", {{"courseId", "1027"}, {"json", withMaterials.dump()}})["status"], 1);
    const std::string package = unpaidOrder("5001");
    EXPECT_EQ(core::asInt(course("orderSubmit.json", {{"orderId", package}})["status"]), 1);
    // The package's lectures are handed over at once on a courier's day, else when it begins.
    const std::string clock = localClock(now);
    EXPECT_EQ(core::asArray(core::at(demo.orders().order(package), "expressInfo")).empty(), clock < "09:00" || clock >= "20:00") << clock;
    // A parcel names its lectures once, the package's whose title speaks of them too.
    for (const auto& order : demo.orders().orders())
        for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
            const std::string what = core::asText(parcel["item"]);
            EXPECT_EQ(what.find("讲义"), what.rfind("讲义")) << what;
        }
    std::set<std::string> materials;
    const Json signUp = lmdemo::readDataFile(lmdemo::DemoPlatform::defaultDataDir() / "signup.json");
    for (const auto& id : core::asArray(core::at(signUp, "materials")))
        materials.insert(core::asText(id));
    ASSERT_FALSE(materials.empty());
    for (const auto& order : demo.orders().orders()) {
        const std::string id = core::asText(core::at(order, "orderId"));
        SCOPED_TRACE(id);
        const double placed = core::asDouble(core::at(order, "orderTime"));
        EXPECT_LE(placed, now + 1000);
        // Its number: the minute it was placed, then a four-digit serial.
        const std::string minute = localText(placed / 1000, "yyyyMMddHHmm");
        EXPECT_TRUE(std::regex_match(id, std::regex(minute + R"(\d{4})"))) << "placed " << minute;
        // A paid course that sends materials names the address and the parcel.
        if (core::asInt(core::at(order, "status")) == 11 && core::asInt(core::at(order, "itemType")) == 1 && materials.count(core::asText(core::at(order, "itemId"))) &&
            core::asDouble(core::at(order, "payTime")) < now - 3 * 24 * 3600 * 1000.0) {
            EXPECT_TRUE(core::asBool(core::at(order, "expressage")));
            EXPECT_TRUE(core::at(order, "address").is_object());
            EXPECT_FALSE(core::asArray(core::at(order, "expressInfo")).empty());
        }
        // Parcels exactly when the order says so, each handed over after the payment, not ahead.
        EXPECT_EQ(core::asBool(core::at(order, "expressage")), !core::asArray(core::at(order, "expressInfo")).empty());
        for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
            EXPECT_GE(core::asDouble(core::at(parcel, "sendTime")), core::asDouble(core::at(order, "payTime")));
            EXPECT_LE(core::asDouble(core::at(parcel, "sendTime")), now);
        }
        if (core::asInt(core::at(order, "status")) == 11) {
            EXPECT_GE(core::asDouble(core::at(order, "payTime")), placed);
            EXPECT_LE(core::asDouble(core::at(order, "payTime")), now);
            if (core::asBool(core::at(order, "expressage"))) {
                EXPECT_TRUE(core::at(order, "address").is_object()) << "materials go where the order names";
            }
        } else {
            EXPECT_FALSE(core::asBool(core::at(order, "expressage"))) << "nothing is sent for an order not paid";
        }
        // A live course is bought before its last class; one learnt at one's own pace any time.
        const Json bought = core::at(course("detail.json", {{"courseId", core::at(order, "itemId")}}), "data");
        if (core::asInt(core::at(order, "itemType")) == 1 && core::asInt(core::at(order, "status")) == 11 &&
            core::asText(bought["courseTime"]).find("随到随学") == std::string::npos) {
            double last = 0;
            for (const auto& [key, lesson] : lessons(bought))
                last = std::max(last, core::asDouble(lesson["startTime"]));
            EXPECT_LT(core::asDouble(core::at(order, "payTime")), last) << "bought after the course had run";
        }
        for (const auto& one : core::asArray(core::at(core::at(order, "item"), "courses")))
            EXPECT_EQ(core::asDouble(one["courseStartTime"]), demo.courses().courseStart(core::asText(one["courseId"])) * 1000);

        // Each parcel's page: the company, the number and what was sent, its way dated from its sending up to now.
        for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
            const std::string number = core::asText(core::at(parcel, "logisticId"));
            const std::string page =
                body(demo.server().url("foreign", "/index_all.html?type=" + net::percentEncode(core::asText(core::at(parcel, "company"))) + "&postid=" + number));
            EXPECT_NE(page.find(core::asText(core::at(parcel, "company")) + " " + number), std::string::npos) << page;
            EXPECT_NE(page.find(core::asText(core::at(parcel, "item"))), std::string::npos);
            EXPECT_NE(page.find("<div class=\"list\">"), std::string::npos) << "the designed page";
            static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d)");
            int steps = 0;
            for (auto it = std::sregex_iterator(page.begin(), page.end(), stamp); it != std::sregex_iterator(); ++it, ++steps) {
                EXPECT_GE(it->str(), dateTime(core::asDouble(core::at(parcel, "sendTime")) / 1000));
                EXPECT_LE(it->str(), dateTime(now / 1000));
            }
            // A parcel the order shows is in the courier's hands.
            EXPECT_GT(steps, 0) << page;
        }
    }

    // Coins: every spending names a course of the records or a package of the orders; none is dated ahead.
    std::set<std::string> titles;
    for (const auto& id : demo.courses().courseIds())
        titles.insert(core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["courseTitle"]));
    for (const auto& order : demo.orders().orders())
        if (const std::string package = core::asText(core::at(order["item"], "packageTitle")); !package.empty())
            titles.insert(package);
    for (const char* type : {"0", "1"}) {
        const Json records = core::at(course("user/goldCoinRecord.json", {{"type", type}}), "data");
        for (const auto& record : core::asArray(records)) {
            EXPECT_LE(core::asDouble(record["time"]), now);
            if (std::string(type) == "1") {
                const std::string text = core::asText(record["text"]);
                EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [&](const std::string& t) { return text.find("《" + t + "》") != std::string::npos || text.ends_with("：" + t); }))
                    << text;
            }
        }
    }

    // Messages: none from the future, each after what it announces, its texts filled from the records.
    const Json messages = core::at(course("msg.json", {{"len", 50}}), "data");
    ASSERT_GE(messages.size(), 8u);
    double previous = now;
    for (const auto& message : messages) {
        const std::string title = core::asText(message["title"]), content = core::asText(message["content"]);
        SCOPED_TRACE(title);
        const double sent = core::asDouble(message["sendTime"]);
        EXPECT_LE(sent, previous) << "newest first, none ahead of now";
        previous = sent;
        EXPECT_EQ(content.find("{"), std::string::npos) << content;
        EXPECT_EQ(content.find("请尽快绑定手机号"), std::string::npos) << "the learner's phone is bound";
        for (const auto& order : demo.orders().orders())
            for (const auto& parcel : core::asArray(core::at(order, "expressInfo")))
                if (content.find(core::asText(parcel["logisticId"])) != std::string::npos) {
                    EXPECT_GE(sent, core::asDouble(parcel["sendTime"])) << "announced before it was sent";
                }
    }
    const auto find = [&](const std::string& title) {
        for (const auto& message : messages)
            if (core::asText(message["title"]) == title)
                return message;
        return Json();
    };
    EXPECT_NE(core::asText(find("零基础日语入门：开课啦")["content"]).find("《" + demo.courses().firstLessonTitle("1029") + "》"), std::string::npos);
    // A course opens to the learner who bought it, not before the purchase nor its first lesson.
    for (const auto& message : messages) {
        const std::string title = core::asText(message["title"]);
        if (!title.ends_with("：开课啦"))
            continue;
        SCOPED_TRACE(title);
        std::string id;
        for (const auto& one : demo.courses().courseIds())
            if (title == core::asText(core::at(course("detail.json", {{"courseId", one}}), "data")["courseTitle"]) + "：开课啦")
                id = one;
        ASSERT_FALSE(id.empty()) << "names no course";
        const double bought = demo.orders().boughtAt(id);
        EXPECT_GT(bought, 0) << "not the learner's";
        EXPECT_GE(core::asDouble(message["sendTime"]) / 1000, bought) << "before its order was paid";
        EXPECT_GE(core::asDouble(message["sendTime"]) / 1000, demo.courses().courseStart(id)) << "before its first lesson";
    }
    const Json recharge = find("学习币到账通知");
    const Json recharges = core::at(course("user/goldCoinRecord.json", {{"type", "0"}}), "data");
    ASSERT_FALSE(recharges.empty());
    EXPECT_GE(core::asDouble(recharge["sendTime"]), core::asDouble(recharges[0]["time"]));
    EXPECT_NE(core::asText(recharge["content"]).find(core::asText(recharges[0]["coinNum"]) + " 学习币"), std::string::npos);
    EXPECT_NE(core::asText(recharge["content"]).find("当前余额 " + std::to_string(startBalance)), std::string::npos);
}

TEST_F(DemoWorldTest, ThePassportAndServicePagesAreDesignedAndDated)
{
    for (const std::string& url : {demo.server().url("passport", "/reg/regClient.jsp"), demo.server().url("passport", "/getpasswd/RetakePassword.jsp"),
                                   demo.server().url("course", "/service/chat"), demo.server().url("course", "/service/weibo"),
                                   demo.server().url("course", "/sw/m/1019046")}) {
        SCOPED_TRACE(url);
        const std::string page = body(url);
        EXPECT_NE(page.find("page.css"), std::string::npos) << "the site's look";
        EXPECT_NE(page.find("</html>"), std::string::npos);
        EXPECT_EQ(page.find("{next:"), std::string::npos) << "the next classes are named";
    }
    EXPECT_NE(body(demo.server().url("course", "/service/weibo")).find(demo.courses().nextLessonText("1024")), std::string::npos);
    // Online consulting and self-service list the same coming classes.
    const auto coming = [&](const std::string& path) {
        const std::string page = body(demo.server().url("course", path));
        const size_t at = page.find("近期直播");
        EXPECT_NE(at, std::string::npos) << path;
        const size_t from = page.find("<ul>", at), to = page.find("</ul>", from);
        std::string list = from == std::string::npos || to == std::string::npos ? std::string() : page.substr(from, to - from);
        std::erase(list, '\n');
        return list;
    };
    EXPECT_NE(coming("/service/chat"), "<ul>");
    EXPECT_EQ(coming("/service/chat"), coming("/sw/m/1019046"));
    // No page asks the web view for numbers it does not draw (generated counters).
    for (const std::string& url : {demo.server().url("passport", "/reg/regClient.jsp"), demo.server().url("passport", "/getpasswd/RetakePassword.jsp")})
        EXPECT_EQ(body(url).find("counter("), std::string::npos) << url;
}

namespace {

// The demo site's own pages: the banners', the special topic's and the customer service's.

std::string withoutTags(const std::string& html) { return std::regex_replace(html, std::regex("<[^>]*>"), ""); }

} // namespace

// The week's study report counts the classes the learner's courses gave that week, each course by
// its number, and names no course the learner did not own then.
TEST_F(DemoWorldTest, TheWeeksReportCountsTheClassesTheLearnersCoursesGave)
{
    signIn();
    Json report;
    const Json messages = core::at(course("msg.json", {{"len", 50}}), "data");
    for (const auto& message : core::asArray(messages))
        if (core::asText(message["title"]).starts_with("学习报告"))
            report = message;
    ASSERT_TRUE(report.is_object());
    const double sent = core::asDouble(report["sendTime"]) / 1000;
    const std::string content = withoutTags(core::asText(report["content"]));
    std::set<std::string> owned;
    for (const auto& order : demo.orders().orders()) {
        if (core::asInt(order["status"]) != 11 || core::asDouble(order["payTime"]) / 1000 > sent)
            continue;
        if (core::asInt(order["itemType"]) == 1)
            owned.insert(core::asText(order["itemId"]));
        for (const auto& one : core::asArray(core::at(order["item"], "courses")))
            owned.insert(core::asText(one["courseId"]));
    }
    const double lesson = lmdemo::DemoCourses::kLessonMinutes * 60;
    int live = 0;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        const std::string title = core::asText(detail["courseTitle"]);
        if (!owned.count(id)) {
            EXPECT_EQ(content.find(title), std::string::npos) << "not the learner's then";
            continue;
        }
        int given = 0;
        for (const auto& chapter : detail["schedule"][0]["subList"])
            for (const auto& entry : chapter["subList"]) {
                const double start = core::asDouble(entry["lesson"]["startTime"]) / 1000;
                given += start > sent - 7 * 24 * 3600 && start + lesson <= sent;
            }
        live += given;
        if (given > 0) {
            EXPECT_NE(content.find(title + " " + std::to_string(given) + " 节"), std::string::npos) << title << " gave " << given;
        }
    }
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(content, shown, std::regex(R"(直播课：(\d+) 节)")));
    EXPECT_EQ(std::stoi(shown[1]), live);
    // The week's total is the sum of its parts.
    int parts = 0;
    static const std::regex part(R"(：(\d+) 节)");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), part); it != std::sregex_iterator(); ++it)
        parts += std::stoi((*it)[1]);
    ASSERT_TRUE(std::regex_search(content, shown, std::regex(R"(完成 (\d+) 节课)")));
    EXPECT_EQ(std::stoi(shown[1]), parts);
}

// What the site's pages say of courses, classes, dates, zones and the client's own screens is what
// the records and the screens hold, now and a day later.
TEST_F(DemoWorldTest, TheSitesPagesTellWhatTheRecordsHold)
{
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
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        Known& k = known[id];
        k.title = core::asText(detail["courseTitle"]);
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
    const double lesson = lmdemo::DemoCourses::kLessonMinutes * 60;
    static const std::regex block(R"re(<(li|p|h2|span)\b[^>]*>([\s\S]*?)</\1>)re");
    static const std::regex list(R"re(<ul>([\s\S]*?)</ul>)re");
    static const std::regex link(R"re(<a href="lm://courseDetail\?courseId=(\d+)">([^<]*)</a>)re");
    static const std::regex dated(R"((\d{1,2})月(\d{1,2})日 (\d\d:\d\d)(《(.*?)》)?\s*(开讲|开课)?)");

    const auto check = [&] {
        const double now = core::now();
        const auto [liveCourse, liveKey] = demo.courses().teachingNow();
        for (const char* path : kSitePages) {
            SCOPED_TRACE(path);
            const std::string page = body(demo.server().url("course", path));
            EXPECT_FALSE(std::regex_search(page, std::regex(R"(\{[A-Za-z]+(:[\d,]*)?\})"))) << "a placeholder left";
            std::smatch title;
            ASSERT_TRUE(std::regex_search(page, title, std::regex("<title>([^<]*)</title>")));
            // Every course a page links is called by its title; a page of free or live classes lists only such.
            std::set<std::string> linked;
            for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
                const Known& k = known[(*it)[1].str()];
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
            for (auto it = std::sregex_iterator(page.begin(), page.end(), blurb); it != std::sregex_iterator(); ++it)
                for (const char* skill : {"听", "说", "读", "写"})
                    if ((*it)[2].str().find(skill) != std::string::npos) {
                        EXPECT_NE(known[(*it)[1].str()].taught.find(skill), std::string::npos) << (*it)[0].str() << ": nothing of " << skill;
                    }
            // Each dated class is a class of a course the same block names, not over yet, with its
            // lesson's title; a list of classes runs in order of time and leaves out no class taught now.
            const auto classes = [&](const std::string& text, const std::string& scope) {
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
                            if (m[1].str() + "-" + m[2].str() + " " + m[3].str() != localText(lessons[i].start, "M-d HH:mm"))
                                continue;
                            matched = true;
                            found.push_back({lessons[i].start, id});
                            EXPECT_GT(lessons[i].start + lesson, now) << "over already";
                            EXPECT_EQ(m[5].str(), lessons[i].title) << "the class's lesson";
                            if (m[6].matched) {
                                EXPECT_EQ(i, 0u) << "the course began earlier";
                            }
                        }
                    }
                    EXPECT_TRUE(matched) << "no class of " << named.size() << " courses named in " << scope;
                }
                if (plain.find("正在直播") != std::string::npos) {
                    EXPECT_TRUE(named.count(liveCourse)) << "nothing is taught now but " << liveCourse;
                    found.insert(found.begin(), {demo.courses().lessonStart(liveCourse, liveKey), liveCourse});
                }
                if (found.size() < 2)
                    return;
                EXPECT_TRUE(std::is_sorted(found.begin(), found.end())) << scope << ": not in order of time";
                const bool live = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.first <= now; });
                if (named.count(liveCourse)) {
                    EXPECT_TRUE(live) << scope << " leaves out the class taught now";
                }
            };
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
                for (const auto& name : places)
                    if (outside.find(name) != std::string::npos && (*it)[1] != "h2") {
                        EXPECT_NE(plain.find("「" + name + "」"), std::string::npos) << name;
                    }
                // A zone's section lists courses of that zone.
                if ((*it)[1] == "h2")
                    for (const auto& [zoneId, zone] : zones.items())
                        if (core::asText(zone["name"]) == plain) {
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
            if (std::regex_search(page, goals, std::regex("按目标挑课：(.*?)[，<]"))) {
                const std::string all = goals[1].str();
                for (size_t from = 0; from < all.size();) {
                    const size_t end = std::min(all.find("、", from), all.size());
                    const std::string goal = all.substr(from, end - from);
                    EXPECT_TRUE(std::regex_search(page, std::regex("<h2>[^<]*" + goal + "[^<]*</h2>"))) << goal << " has no section";
                    from = end + std::string("、").size();
                }
            }
        }
    };
    check();
    advance(26 * 3600);
    check();
}

// A number bound with the SMS code is the learner's from then on: every later sign-in's status
// names it.
TEST_F(DemoWorldTest, ABoundPhoneStaysTheLearnersAcrossSignIns)
{
    const auto status = [&] { return core::asText(site("GET", "api/user_status.jsonp", Json::object())["mobile"]); };
    const auto verify = [&](const char* code) {
        return core::asInt(site("GET", "user/register/vcodeVerify.json", {{"mobile", "13912345678"}, {"code", code}})["success"]);
    };
    EXPECT_EQ(verify(lmdemo::DemoPlatform::kDemoSmsCode), 1) << "signed out the code still checks";
    signIn();
    EXPECT_EQ(status(), demo.learner().mobile) << "nothing was bound signed out";
    EXPECT_EQ(verify("000000"), 0);
    EXPECT_EQ(status(), demo.learner().mobile);
    EXPECT_EQ(verify(lmdemo::DemoPlatform::kDemoSmsCode), 1);
    EXPECT_EQ(status(), "13912345678");
    signIn(); // a new session, as after signing out and in
    EXPECT_EQ(status(), "13912345678");
}

// The banner page's campaign is the season's of the demo's date, in its picture and its page.
TEST_F(DemoWorldTest, TheCampaignFitsTheDemosDate)
{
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
    for (const auto& banner : index["data"]["bannerList"])
        if (core::asText(banner["url"]).find("/activity/") != std::string::npos && core::asText(banner["image"]).find("season") != std::string::npos)
            page = body(core::asText(banner["url"]));
    const std::string now = lmdemo::DemoPlatform::campaign(core::now());
    EXPECT_NE(page.find("<title>" + now + " 全场好课</title>"), std::string::npos) << page;
    for (const char* other : {"冬季充电季", "春季开学季", "夏季备考季", "暑期特训季", "秋季开学季"})
        if (now != other) {
            EXPECT_EQ(page.find(other), std::string::npos) << other;
        }
}

// Small facts agree with the records: a course's zone names its subject, and a recording outside
// the schedule is not numbered as one of its lessons.
TEST_F(DemoWorldTest, CategoriesAndRecordingCaptionsAgreeWithTheRecords)
{
    // The expired courses go by the category their new editions' cards show.
    const std::map<std::string, std::string> categories = {{"1901", "四六级"}, {"1902", "考研"}};
    for (const auto& [id, name] : categories)
        EXPECT_EQ(core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["categoryName"]), name) << id;
    signIn();
    const Json expired = core::at(course("mycourse.json", {{"expire", 1}}), "data");
    size_t listed = 0;
    for (const auto& item : core::asArray(core::at(expired, "expireCourses")))
        if (auto it = categories.find(core::asText(item["courseId"])); it != categories.end()) {
            EXPECT_EQ(core::asText(item["categoryName"]), it->second) << it->first;
            ++listed;
        }
    EXPECT_EQ(listed, categories.size());

    const auto records = lmdemo::courseRecords(lmdemo::DemoPlatform::defaultDataDir());
    std::map<std::string, int> scheduled;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        for (const auto& chapter : detail["schedule"][0]["subList"])
            scheduled[id] += int(chapter["subList"].size());
    }
    bool lecture = false;
    for (const auto& lesson : lmdemo::recordedLessons(records)) {
        SCOPED_TRACE(lesson.lessonId + "-" + lesson.subLessonId);
        if (lesson.place.starts_with("第")) {
            EXPECT_LE(std::atoi(lesson.place.c_str() + std::string("第").size()), scheduled[lesson.courseId]) << lesson.place;
        }
        if (lesson.lessonId == "102490") {
            EXPECT_EQ(lesson.place, "备考讲座");
            lecture = true;
        }
    }
    EXPECT_TRUE(lecture);
}

// A course has one cover wherever it shows: the picture each list serves of it (discover, its
// zone, the sign-up confirmation, my courses, the orders) is its detail's header in another size.
TEST_F(DemoWorldTest, EveryCourseShowsOneCoverWhereverItIsListed)
{
    signIn();
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> pictures; // id -> (where, address)
    const Json index = course("index.json", {{"type", "ios"}});
    for (const auto& card : core::asArray(core::at(core::at(index, "data"), "courseInfoList")))
        pictures[core::asText(card["courseId"])].push_back({"discover", core::asText(card["courseAppImage"])});
    const Json zones = lmdemo::readDataFile(lmdemo::DemoPlatform::defaultDataDir() / "categories.json");
    for (const auto& [zoneId, zone] : zones.items())
        for (int page = 1; page <= 5; ++page) {
            const Json data = core::at(course("list.json", {{"cateId", zoneId}, {"page", page}, {"tag", 0}}), "data");
            for (const char* key : {"courseList", "courseInfoList"})
                for (const auto& card : core::asArray(core::at(data, key)))
                    pictures[core::asText(card["courseId"])].push_back({"zone " + zoneId, core::asText(card["courseAppImage"])});
        }
    const Json mine = course("mycourse.json"), expired = course("mycourse.json", {{"expire", 1}});
    for (const char* list : {"startCourses", "unstartCourses"})
        for (const auto& item : core::asArray(core::at(core::at(mine, "data"), list)))
            pictures[core::asText(item["courseId"])].push_back({"my courses", core::asText(item["courseAppImage"])});
    for (const auto& item : core::asArray(core::at(core::at(expired, "data"), "expireCourses")))
        pictures[core::asText(item["courseId"])].push_back({"expired", core::asText(item["courseAppImage"])});
    const Json orders = course("myOrder.json", {{"offset", 0}, {"length", 50}});
    for (const auto& order : core::asArray(core::at(orders, "data"))) {
        if (core::asInt(order["itemType"]) == 1)
            pictures[core::asText(order["itemId"])].push_back({"orders", core::asText(order["item"]["courseImage"])});
        for (const auto& one : core::asArray(core::at(order["item"], "courses")))
            pictures[core::asText(one["courseId"])].push_back({"a package's order", core::asText(one["courseImg"])});
    }
    ASSERT_GE(pictures.size(), 40u);
    // What a picture shows at a glance: its colour at the top left, clear of the title and the shine.
    const auto colour = [&](const std::string& url) {
        const auto image = ui::Image::fromData(body(url), 2);
        EXPECT_TRUE(image) << url;
        return image ? image->pixel(2, 2) : ui::Color::clear();
    };
    for (auto& [id, listed] : pictures) {
        SCOPED_TRACE("course " + id);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        listed.push_back({"the sign-up confirmation", core::asText(core::at(site("POST", "course/app/pay.json", {{"courseId", id}}), "data")["courseImgUrl"])});
        const ui::Color header = colour(core::asText(detail["courseImgUrl"]));
        for (const auto& [where, url] : listed) {
            const ui::Color shown = colour(url);
            EXPECT_TRUE(std::abs(shown.r - header.r) < 0.02 && std::abs(shown.g - header.g) < 0.02 && std::abs(shown.b - header.b) < 0.02)
                << where << " shows " << url << " unlike the header's " << core::asText(detail["courseImgUrl"]);
        }
    }
}

namespace {

struct TraceStep {
    std::string what;
    double at = 0;
};

// The steps a tracking page shows, oldest first.
std::vector<TraceStep> traceSteps(const std::string& page)
{
    static const std::regex step(R"re(<p class="what">([^<]*)</p><p class="when">([^<]*)</p>)re");
    std::vector<TraceStep> steps;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), step); it != std::sregex_iterator(); ++it)
        steps.insert(steps.begin(), {(*it)[1].str(), core::DateFormatter("yyyy-MM-dd HH:mm").dateFromString((*it)[2].str()).value_or(0)});
    return steps;
}

} // namespace

// A parcel tells one story on a courier's day: the order screen shows it from its hand-over on,
// dated by it, and its tracking page begins there: collected, carried, out for delivery and
// signed for, in that order, each after its order's payment and within working hours, none ahead
// of now; whether the demo starts at night or in the afternoon, for the parcels of the records and
// one paid at the start.
TEST_F(DemoWorldTest, EveryParcelTravelsOnACouriersDay)
{
    const char* const kinds[] = {"已揽收", "已发往", "已到达", "派送中", "已签收"};
    const auto onDuty = [](double at) {
        const std::string time = localText(at, "HH:mm");
        return time >= "08:00" && time < "20:00";
    };
    for (const char* clock : {"03:00", "15:00"}) {
        SCOPED_TRACE(clock);
        const auto start = core::DateFormatter("yyyy-MM-dd HH:mm").dateFromString(std::string("2026-12-16 ") + clock);
        ASSERT_TRUE(start);
        m_clock->set(*start);
        lmdemo::DemoOrders orders;
        orders.load(lmdemo::DemoPlatform::defaultDataDir(), *start);
        ASSERT_EQ(orders.signUp("1027", {{"address", orders.defaultAddress()}}, 0, "", {}), "");
        std::set<std::string> numbers, seen;
        // The parcels every order has sent three days on.
        m_clock->set(*start + 72 * 3600);
        const Json later = orders.orders();
        for (const auto& order : core::asArray(later))
            for (const auto& parcel : core::asArray(core::at(order, "expressInfo")))
                numbers.insert(core::asText(parcel["logisticId"]));
        EXPECT_GE(numbers.size(), 6u);
        // The story as it stands at the start and every hour of the next three days.
        for (int hour = 0; hour <= 72; ++hour) {
            const double now = *start + hour * 3600;
            m_clock->set(now);
            SCOPED_TRACE(localText(now, "MM-dd HH:mm"));
            std::set<std::string> shown;
            const Json all = orders.orders();
            for (const auto& order : core::asArray(all)) {
                const double paid = core::asDouble(order["payTime"]) / 1000;
                // What the order screen says of its parcels.
                auto item = std::make_shared<LMExpressItem>();
                item->expresses = WObject::create<LMOrderItem>(order)->expressInfo;
                auto cell = std::make_shared<LMExpressCell>();
                cell->setTableViewCellItem(item);
                EXPECT_EQ(core::asBool(core::at(order, "expressage")), !item->expresses.empty());
                for (const auto& parcel : core::asArray(core::at(order, "expressInfo"))) {
                    const std::string number = core::asText(parcel["logisticId"]);
                    SCOPED_TRACE(number);
                    shown.insert(number);
                    const double handedOver = core::asDouble(parcel["sendTime"]) / 1000;
                    EXPECT_GE(handedOver, paid);
                    EXPECT_LE(handedOver, now) << "shown before it was handed over";
                    EXPECT_TRUE(onDuty(handedOver)) << localText(handedOver, "HH:mm") << " is outside a courier's day";
                    if (parcel == order["expressInfo"][0]) {
                        EXPECT_EQ(cell->timeLabel()->text(), localText(handedOver, "yyyy.MM.dd HH:mm")) << "学习资料已交付快递";
                    }
                    // Its page begins at the hand-over and goes on in order.
                    const auto steps = traceSteps(orders.trackingPage(number, now));
                    ASSERT_FALSE(steps.empty()) << "handed over, yet not collected";
                    ASSERT_LE(steps.size(), std::size(kinds));
                    EXPECT_EQ(localText(steps[0].at, "yyyy-MM-dd HH:mm"), localText(handedOver, "yyyy-MM-dd HH:mm"));
                    double previous = paid;
                    for (size_t i = 0; i < steps.size(); ++i) {
                        SCOPED_TRACE(steps[i].what);
                        EXPECT_NE(steps[i].what.find(kinds[i]), std::string::npos) << "out of order";
                        if (i == 0) {
                            EXPECT_GE(steps[i].at, std::floor(paid / 60) * 60) << "collected before the payment";
                        } else {
                            EXPECT_GT(steps[i].at, previous) << "not after the step before";
                        }
                        EXPECT_LE(steps[i].at, now) << "ahead of now";
                        EXPECT_TRUE(onDuty(steps[i].at)) << localText(steps[i].at, "HH:mm") << " is outside a courier's day";
                        previous = steps[i].at;
                    }
                    if (hour == 72) {
                        EXPECT_EQ(steps.size(), std::size(kinds)) << "not signed for three days on";
                    }
                }
            }
            // A parcel not handed over yet is unknown to the courier too.
            for (const auto& number : numbers)
                if (!shown.count(number)) {
                    SCOPED_TRACE(number);
                    EXPECT_TRUE(traceSteps(orders.trackingPage(number, now)).empty());
                    EXPECT_NE(orders.trackingPage(number, now).find("未查到"), std::string::npos);
                }
            seen.insert(shown.begin(), shown.end());
        }
        EXPECT_EQ(seen, numbers);
    }
}

// On a machine whose C library keeps UTC, a class reads the same time on the site's page, on the
// client's row of it and in its message.
class DemoWorldOnUtcTest : public DemoWorldTest {
protected:
    void SetUp() override
    {
        m_machine.emplace("UTC");
        DemoWorldTest::SetUp();
    }
    void TearDown() override
    {
        DemoWorldTest::TearDown();
        m_machine.reset();
    }
    std::optional<TimeZone> m_machine;
};

TEST_F(DemoWorldOnUtcTest, AClassReadsTheSameTimeOnItsPageItsRowAndItsMessage)
{
    signIn();
    const Json detail = core::at(course("detail.json", {{"courseId", "1024"}}), "data");
    Json next;
    for (const auto& chapter : detail["schedule"][0]["subList"])
        for (const auto& entry : chapter["subList"])
            if (next.is_null() && core::asInt(entry["lesson"]["status"]) == 0)
                next = entry;
    ASSERT_TRUE(next.is_object());
    auto row = std::make_shared<LMCourseDetailLessonListItem>();
    row->initWithDictionary(next);
    const std::string rowText = row->attributedContent.string();
    const std::string when = localText(core::asDouble(next["lesson"]["startTime"]) / 1000, "M月d日 HH:mm");
    EXPECT_NE(rowText.find(when), std::string::npos) << rowText;
    EXPECT_NE(body(demo.server().url("course", "/service/weibo")).find(when), std::string::npos) << "the page";
    bool told = false;
    const Json messages = course("msg.json", {{"len", 50}});
    for (const auto& message : core::asArray(core::at(messages, "data")))
        if (core::asText(message["title"]) == "下节直播：" + core::asText(detail["courseTitle"])) {
            told = true;
            EXPECT_NE(core::asText(message["content"]).find(when), std::string::npos) << core::asText(message["content"]);
        }
    EXPECT_TRUE(told);
}

// A page is filled in one pass: a record's text that holds a placeholder is shown as written,
// never filled by a later pass; course links are made by the one helper, their ids escaped.
TEST_F(DemoWorldTest, APageIsFilledInOnePass)
{
    const auto dir = home() / "records";
    std::filesystem::create_directories(dir);
    const auto data = lmdemo::DemoPlatform::defaultDataDir();
    for (const char* file : {"index.json", "teachers.json", "detail-1025.json"})
        std::filesystem::copy_file(data / file, dir / file);
    Json record = lmdemo::readDataFile(data / "detail-1024.json");
    const std::string title = "雅思 {next:1025} {title:1025} {classes}";
    record["data"]["courseTitle"] = title;
    record["data"]["courseIntroduction"] = "<h1>{title}</h1>";
    record["data"]["schedule"][0]["subList"][0]["subList"][0]["lesson"]["lessonTitle"] = "听 {next:1025}";
    ASSERT_TRUE(core::File::writeAtomically(dir / "detail-1024.json", record.dump()));
    lmdemo::DemoCourses courses(demo.orders());
    courses.load(dir, core::now());

    const std::string page = courses.page("<h1>{title:1024}</h1><p>{course:1024}</p><p>{next:1025}</p>");
    EXPECT_EQ(page.find(courses.nextLessonText("1025")), page.rfind(courses.nextLessonText("1025"))) << page;
    EXPECT_NE(page.find("<h1>" + title + "</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("\">" + title + "</a>"), std::string::npos) << page;
    // Its introduction and a message alike.
    EXPECT_NE(core::asText(courses.detail("1024", false)["courseIntroduction"]).find("<h1>" + title + "</h1>"), std::string::npos);
    EXPECT_EQ(courses.expand("{first:1024}"), "听 {next:1025}");
    // The teacher's page links the course as every page does.
    const std::string teacher = courses.teacherPage("t01");
    EXPECT_NE(teacher.find(lmdemo::detailLink("1024", title)), std::string::npos) << teacher;
    EXPECT_NE(lmdemo::detailLink("10&24\"", "x").find("courseId=10%2624%22\""), std::string::npos);
}
