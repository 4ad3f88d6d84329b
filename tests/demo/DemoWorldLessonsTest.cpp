// The demo world's lessons on the clock: their days and times in the device's zone, and the
// recordings and downloads of those given.

#include "testing/DemoWorldFixture.h"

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
