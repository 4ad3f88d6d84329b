// The demo world's class taught now: the live host, its stream on every node, and the script it
// plays.

#include "testing/DemoWorldFixture.h"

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

// The class plays for the whole lesson: its stream goes on past the stream file's ten minutes,
// without a gap or a step back in time where one pass of the file meets the next.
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
