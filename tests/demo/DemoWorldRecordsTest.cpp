#include "testing/DemoWorldFixture.h"

// A page that names a teacher with a lesson names the one the records give it to, whichever
// lesson is next: at the start and on each of the next days.
TEST_F(DemoWorldTest, APageNamesATeacherWithTheLessonsTheyGive)
{
    std::set<std::string> names;
    const Json teachers = lmdemo::readDataFile(lmdemo::DemoPlatform::defaultDataDir() / "teachers.json");
    for (const auto& teacher : core::asArray(teachers))
        names.insert(core::asText(teacher["name"]));
    // Who gives each lesson title of the records.
    std::map<std::string, std::set<std::string>> given;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        for (const auto& [key, one] : lessons(detail))
            given[core::asText(one["lessonTitle"])].insert(core::asText(lmdemo::lessonTeacher(detail["teacherList"], one)["name"]));
    }
    static const std::regex block(R"re(<(li|p)\b[^>]*>([\s\S]*?)</\1>)re");
    static const std::regex lesson("《([^》]*)》");
    int claims = 0;
    const double start = core::now();
    for (int day = 0; day < 4; ++day) {
        m_clock->set(start + day * 86400);
        for (const char* path : kSitePages) {
            SCOPED_TRACE(path);
            const std::string page = body(demo.server().url("course", path));
            for (auto it = std::sregex_iterator(page.begin(), page.end(), block); it != std::sregex_iterator(); ++it) {
                const std::string text = (*it)[2];
                std::set<std::string> lessons;
                for (auto l = std::sregex_iterator(text.begin(), text.end(), lesson); l != std::sregex_iterator(); ++l)
                    if (given.count((*l)[1]))
                        lessons.insert((*l)[1]);
                for (const auto& name : names)
                    if (text.find(name) != std::string::npos)
                        for (const auto& title : lessons) {
                            ++claims;
                            EXPECT_TRUE(given.at(title).count(name)) << name << " named with 《" << title << "》: " << text;
                        }
            }
        }
    }
    EXPECT_GT(claims, 0) << "no page names a teacher with a lesson";
}

// A teacher's native page (from a course detail's teacher button) and web page (from the
// introduction's link) are made from one record: name, picture, text and motto alike, and the
// web page lists exactly the courses whose details name the teacher, each with a lesson of theirs.
TEST_F(DemoWorldTest, ATeachersTwoPagesTellOneRecord)
{
    std::map<std::string, std::set<std::string>> coursesOf;
    std::map<std::string, Json> shown;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        std::set<std::string> giving;
        for (const auto& [key, lesson] : lessons(detail))
            giving.insert(core::asText(lmdemo::lessonTeacher(detail["teacherList"], lesson)["teacherId"]));
        for (const auto& teacher : detail["teacherList"]) {
            const std::string teacherId = core::asText(teacher["teacherId"]);
            SCOPED_TRACE(id + " " + teacherId);
            if (shown.count(teacherId)) {
                EXPECT_EQ(shown[teacherId], teacher) << "one record wherever they teach";
            }
            shown[teacherId] = teacher;
            coursesOf[teacherId].insert(id);
            EXPECT_TRUE(giving.count(teacherId)) << "named, yet gives no lesson";
        }
    }
    static const std::regex link(R"re(<a href="lm://courseDetail\?courseId=(\d+)">)re");
    for (const auto& [teacherId, teacher] : shown) {
        SCOPED_TRACE(teacherId);
        const std::string page = body(demo.server().url("course", "/teacher/" + teacherId));
        for (const char* key : {"name", "description", "imgUrl", "encourage"}) {
            EXPECT_NE(page.find(lmdemo::htmlEscaped(core::asText(teacher[key]))), std::string::npos) << key;
        }
        std::set<std::string> listed;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it)
            listed.insert((*it)[1]);
        EXPECT_EQ(listed, coursesOf[teacherId]);
    }
}

// Every recharge the records list is a package the store sells, a purchase of several of one a
// record each, as the records show coins only.
TEST_F(DemoWorldTest, EveryRechargeIsWhatTheStoreSells)
{
    std::map<std::string, int> packages; // id -> coins
    const Json coins = lmdemo::readDataFile(lmdemo::DemoPlatform::defaultDataDir() / "coins.json");
    for (const auto& product : core::asArray(core::at(coins, "products")))
        packages[core::asText(product["id"])] = core::asInt(product["coins"]);
    ASSERT_EQ(demo.coins().productIdentifiers().size(), packages.size());
    const int before = demo.coins().balance();
    ASSERT_TRUE(demo.coins().creditPurchase("demo-several", "com.sorvik.morvane.three", 2));
    EXPECT_EQ(demo.coins().balance(), before + 60);
    signIn();
    const Json records = core::at(course("user/goldCoinRecord.json", {{"type", "0"}}), "data");
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(core::asInt(records[0]["coinNum"]), 30);
    EXPECT_EQ(core::asInt(records[1]["coinNum"]), 30);
    for (const auto& record : records) {
        const int coinNum = core::asInt(record["coinNum"]);
        SCOPED_TRACE(coinNum);
        EXPECT_EQ(core::asText(record["text"]), "充值");
        EXPECT_TRUE(std::any_of(packages.begin(), packages.end(), [&](const auto& p) { return p.second == coinNum; })) << "no package of it";
    }
}

// A course opens to the learner with a message, whether the sign-up was free or paid: at the
// sign-up for a course begun, never before its first lesson, and for every course they own.
TEST_F(DemoWorldTest, EverySignUpOpensWithItsMessage)
{
    signIn();
    const double now = core::now();
    ASSERT_LT(demo.courses().courseStart("2027"), now) << "a free course begun";
    ASSERT_LT(demo.courses().courseStart("1028"), now) << "a paid course begun";
    EXPECT_EQ(site("POST", "pay/freeSubmit/2027.json", {{"json", Json{{"mobile", "13800138000"}}.dump()}})["success"], 1);
    const Json paid = core::at(course("detail.json", {{"courseId", "1028"}}), "data");
    EXPECT_EQ(site("GET", "course/app/appPaySubmit.json",
                   {{"courseId", "1028"}, {"json", Json{{"mobile", "13800138000"}, {"price", core::asText(paid["courseSalePrice"])}}.dump()}})["status"],
              1);
    advance(60);
    const Json messages = core::at(course("msg.json", {{"len", 50}}), "data");
    std::map<std::string, Json> opened;
    for (const auto& message : messages)
        opened[core::asText(message["title"])] = message;
    for (const auto& id : demo.orders().ownedCourses()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        SCOPED_TRACE(id);
        const double from = std::max(demo.orders().boughtAt(id), demo.courses().courseStart(id));
        const auto it = opened.find(core::asText(detail["courseTitle"]) + "：开课啦");
        if (from > core::now()) {
            EXPECT_EQ(it, opened.end()) << "ahead of its first lesson";
            continue;
        }
        ASSERT_NE(it, opened.end()) << "owned and begun, yet never opened";
        EXPECT_DOUBLE_EQ(core::asDouble(it->second["sendTime"]) / 1000, std::floor(from * 1000) / 1000);
        EXPECT_NE(core::asText(it->second["content"]).find("《" + demo.courses().firstLessonTitle(id) + "》"), std::string::npos);
        EXPECT_NE(core::asText(it->second["content"]).find("courseId=" + id), std::string::npos);
    }
    for (const char* id : {"2027", "1028"})
        EXPECT_TRUE(demo.orders().owns(id)) << id;
}

// Sign-up closes no later than a taught course's last class.
TEST_F(DemoWorldTest, ADeadlineFallsByTheLastClass)
{
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        if (core::asText(detail["courseTime"]).find("随到随学") != std::string::npos)
            continue;
        SCOPED_TRACE(id + " " + core::asText(detail["courseTitle"]));
        double last = 0;
        for (const auto& chapter : detail["schedule"][0]["subList"])
            for (const auto& entry : chapter["subList"])
                last = std::max(last, core::asDouble(entry["lesson"]["startTime"]));
        ASSERT_GT(last, 0);
        EXPECT_LE(core::asDouble(detail["registrationDeadline"]), last)
            << localText(core::asDouble(detail["registrationDeadline"]) / 1000, "MM-dd HH:mm") << " after " << localText(last / 1000, "MM-dd HH:mm");
    }
}
