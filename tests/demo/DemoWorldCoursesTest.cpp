// The demo world's courses: what their cards, details, introductions, teachers and covers say
// of them, wherever they are listed.

#include "testing/DemoWorldFixture.h"

// Zones "1" to "5" are read page by page, and each card's course detail must repeat the card's
// title, sale price, time and ownership, and show an original price above the sale price.
TEST_F(DemoWorldTest, EveryCourseTheZonesListOpensWithTheCardsFacts)
{
    for (const char* zone : {"1", "2", "3", "4", "5"}) {
        // The page loop has no upper bound; it ends only when a page comes back with an empty card
        // list.
        for (size_t page = 1;; ++page) {
            const Json data = core::at(course("list.json", {{"cateId", zone}, {"page", page}, {"tag", 0}}), "data");
            // The first page lists its cards under "courseList" and every later page under
            // "courseInfoList", so the key depends on the page number.
            const Json& cards = core::at(data, page == 1 ? "courseList" : "courseInfoList");
            if (cards.empty())
                break;
            for (const auto& card : cards) {
                const std::string id = core::asText(card["courseId"]);
                SCOPED_TRACE("zone " + std::string(zone) + " course " + id);
                // Each card's course is fetched by its own id; the ASSERT on the next line ends
                // the whole test, not just this card, when a detail is not an object.
                const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
                ASSERT_TRUE(detail.is_object());
                EXPECT_FALSE(core::asText(card["courseTitle"]).empty());
                // The card opens the course's own screen, where it can be signed up for.
                EXPECT_FALSE(core::asBool(card["wapPage"]));
                // The four fields are compared through core::asText, so a card and a detail agree
                // as long as their values read the same as text.
                for (const char* key : {"courseTitle", "courseSalePrice", "courseTime", "isBuy"})
                    EXPECT_EQ(core::asText(card[key]), core::asText(detail[key])) << key;
                // The detail strikes out a higher price, never the price itself.
                EXPECT_GT(core::asDouble(detail["courseOriginalPrice"]), core::asDouble(detail["courseSalePrice"]));
            }
        }
    }
}

// Only a bought course opens its lessons, so no lesson is offered for trying before buying.
TEST_F(DemoWorldTest, NoLessonIsOfferedForTryingBeforeBuying)
{
    // Every course detail is dumped to text, and every fixed page is fetched from the "course"
    // host, so all of them go through one word search.
    std::vector<std::string> texts;
    for (const auto& id : demo.courses().courseIds())
        texts.push_back(course("detail.json", {{"courseId", id}}).dump());
    for (const char* path : {"/activity/season.html", "/activity/free.html", "/topic/special.html", "/service/chat", "/service/weibo", "/sw/m/1019046"})
        texts.push_back(body(demo.server().url("course", path)));
    // Each text must contain none of the three words; a failure prints the word and only the first
    // 200 bytes of the text.
    for (const auto& text : texts)
        for (const char* word : {"试听", "试看", "免费观看"})
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text.substr(0, 200);
}

// For each course, the lesson count, hours, course time, introduction and teacher pages must agree
// with the course's own schedule and teacher list.
TEST_F(DemoWorldTest, IntroductionsAndCoursesTellWhatTheRecordsHold)
{
    // Matches a brace-wrapped token such as {title} or {course:12}; finding one in an introduction
    // means a token was left in place of a value.
    static const std::regex placeholder(R"(\{(title|time|count|hours|teachers|timetable|course:\d*|next:\d*|first:\d*|clock|from|to)\})");
    for (const auto& id : demo.courses().courseIds()) {
        SCOPED_TRACE(id);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        // Every course has lessons and teachers, and hours that follow from its lessons.
        std::set<std::string> scheduled;
        // Only the first schedule tab is counted, and lessons are keyed as "lessonId-subLessonId"
        // in a set, so a lesson listed twice counts once.
        for (const auto& chapter : detail["schedule"][0]["subList"]) {
            EXPECT_FALSE(chapter["subList"].empty()) << core::asText(chapter["title"]) << ": a chapter with nothing in it";
            for (const auto& entry : chapter["subList"])
                scheduled.insert(core::asText(entry["lesson"]["lessonId"]) + "-" + core::asText(entry["lesson"]["subLessonId"]));
        }
        EXPECT_FALSE(scheduled.empty());
        EXPECT_FALSE(detail["teacherList"].empty());
        // Hours are the lesson count times 1.5, rounded up with integer arithmetic: 5 lessons give
        // (15 + 1) / 2 = 8, and 4 lessons give 13 / 2 = 6.
        EXPECT_EQ(core::asInt(detail["coursePeriod"]), int((scheduled.size() * 3 + 1) / 2));
        const std::string time = core::asText(detail["courseTime"]);
        // The check runs only when the course time contains the "共" marker; atoi starts reading at
        // the byte after the marker's UTF-8 bytes and stops at the first non-digit.
        if (const size_t at = time.find("共"); at != std::string::npos) {
            EXPECT_EQ(std::atoi(time.c_str() + at + std::string("共").size()), int(scheduled.size())) << time;
        }

        // The introduction names the same teachers, each linked to a page about them, and the same totals.
        const std::string intro = core::asText(detail["courseIntroduction"]);
        // Each thing it promises is taught: it shares a word with a lesson, or names a chapter.
        std::smatch promised;
        // The lazy group captures only the first <ul> after the heading, and [\s\S] lets that list
        // span line breaks.
        if (std::regex_search(intro, promised, std::regex("你将收获</h3>\\s*<ul>([\\s\\S]*?)</ul>"))) {
            std::vector<std::string> lessonTitles, chapterTitles;
            // Here titles are gathered from every tab, unlike the lesson count above, which reads
            // only the first.
            for (const auto& tab : detail["schedule"])
                for (const auto& chapter : tab["subList"]) {
                    chapterTitles.push_back(core::asText(chapter["title"]));
                    for (const auto& entry : chapter["subList"])
                        lessonTitles.push_back(core::asText(entry["lesson"]["lessonTitle"]));
                }
            // An item holding any nested tag does not match [^<]* and is not checked at all.
            static const std::regex item("<li>([^<]*)</li>");
            const std::string items = promised[1].str();
            for (auto it = std::sregex_iterator(items.begin(), items.end(), item); it != std::sregex_iterator(); ++it) {
                const std::string promise = (*it)[1].str();
                // A promise is taught when it contains any non-empty chapter title whole.
                bool taught = std::any_of(chapterTitles.begin(), chapterTitles.end(), [&](const std::string& c) {
                    return !c.empty() && promise.find(c) != std::string::npos;
                });
                const auto chars = characters(promise);
                // Otherwise each adjacent pair from characters(promise) is joined and searched for
                // in every lesson title; for "ABCD" the tries are "AB", "BC" and "CD", and a
                // promise of fewer than two elements can pass only through a chapter title.
                for (size_t i = 0; !taught && i + 1 < chars.size(); ++i)
                    taught = std::any_of(lessonTitles.begin(), lessonTitles.end(), [&](const std::string& l) {
                        return l.find(chars[i] + chars[i + 1]) != std::string::npos;
                    });
                EXPECT_TRUE(taught) << (*it)[1].str() << ": no lesson teaches it";
            }
        }
        EXPECT_FALSE(std::regex_search(intro, placeholder)) << intro;
        // The closing quote is part of the search, so a longer path that merely begins with this
        // one does not match.
        EXPECT_NE(intro.find("/demo/web/intro.css\""), std::string::npos) << "the site's look";
        EXPECT_EQ(intro.find("lm://teacher"), std::string::npos);
        // The lesson count and the hours must appear together in exactly this form, with the
        // full-width brackets.
        EXPECT_NE(intro.find(std::to_string(scheduled.size()) + "课时（" + core::asText(detail["coursePeriod"]) + "小时）"), std::string::npos)
            << intro;
        for (const auto& teacher : detail["teacherList"]) {
            const std::string name = core::asText(teacher["name"]);
            // The same link string is both searched for in the introduction and fetched as the
            // teacher's page.
            const std::string link = "http://course.example.test/teacher/" + core::asText(teacher["teacherId"]);
            EXPECT_NE(intro.find("<a href=\"" + link + "\">" + name + "</a>"), std::string::npos) << name;
            const std::string page = body(link);
            EXPECT_NE(page.find("<h1>" + name + "</h1>"), std::string::npos);
            EXPECT_NE(page.find("\"lm://courseDetail?courseId=" + id + "\""), std::string::npos) << "the teacher's courses";
            // The course's line there counts its lessons once, rightly.
            std::smatch line;
            // Captures the small caption that follows this course's link; the ASSERT ends the
            // whole test when the page has no such line.
            ASSERT_TRUE(std::regex_search(page, line, std::regex("courseId=" + id + R"re("[^<]*</a><br><span class="small">([^<]*)</span>)re")));
            const std::string text = line[1].str();
            // A count is "共", then digits, then one of the two unit words; the digits are captured
            // in group 1.
            static const std::regex count(R"(共(\d+)(讲|课时))");
            // Exactly one match is required, so a caption that repeats the count, or has none,
            // fails.
            EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), count), std::sregex_iterator()), 1) << text;
            std::smatch counted;
            if (std::regex_search(text, counted, count)) {
                // The captured digits must equal the scheduled lesson count; stoul sees digits
                // only, because the regex captured nothing else.
                EXPECT_EQ(std::stoul(counted[1]), scheduled.size()) << text;
            }
        }
    }
}

// A course whose title names a subject or skill is taught by a teacher whose page says they teach it.
TEST_F(DemoWorldTest, EveryCourseOfASubjectHasATeacherOfThatSubject)
{
    // Each title word maps to the word expected in a teacher's description; both "四级" and "六级"
    // expect "四六级".
    const struct {
        const char* inTitle;
        const char* inDescription;
    } subjects[] = {{"政治", "政治"}, {"数学", "数学"}, {"日语", "日语"}, {"雅思", "雅思"}, {"考研", "考研"}, {"四级", "四六级"},
                    {"六级", "四六级"}, {"听力", "听力"}, {"口语", "口语"}, {"阅读", "阅读"},   {"写作", "写作"}};
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        const std::string title = core::asText(detail["courseTitle"]);
        // For each subject the title names, at least one teacher's description must contain the
        // mapped word.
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
                    // The sender of the lesson's first recorded chat message is taken as the
                    // teacher who opens it; the ASSERT ends the whole test when a lesson has no
                    // recording.
                    const Json chat = demo.courses().recordedChat(id, lmdemo::composedLessonId(lesson));
                    ASSERT_FALSE(chat.empty()) << taught;
                    const std::string teacherId = core::asText(chat[0]["senderId"]);
                    // The description stays empty when the sender is not in the course's teacher
                    // list, so any skill checked below then fails.
                    std::string description;
                    for (const auto& teacher : detail["teacherList"])
                        if (core::asText(teacher["teacherId"]) == teacherId)
                            description = core::asText(teacher["description"]);
                    // A skill is checked only when the chapter-plus-lesson text names it and some
                    // teacher of the course has it in their description.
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
        // Chapter and lesson titles from every tab are joined with newlines; since no skill word
        // contains a newline, a match cannot straddle two titles.
        std::string taught;
        for (const auto& tab : detail["schedule"])
            for (const auto& chapter : tab["subList"]) {
                taught += core::asText(chapter["title"]) + "\n";
                for (const auto& entry : chapter["subList"])
                    taught += core::asText(entry["lesson"]["lessonTitle"]) + "\n";
            }
        // Each listed word found in the title must also appear in some chapter or lesson title of
        // the same course.
        for (const char* skill : {"听力", "口语", "阅读", "写作", "词汇", "翻译", "语法", "发音", "演讲", "作文", "数学", "概率", "政治", "专业课",
                                  "托福", "BEC", "KET", "新概念", "原版书", "Excel", "PPT", "沟通", "项目", "面试"})
            if (title.find(skill) != std::string::npos) {
                EXPECT_NE(taught.find(skill), std::string::npos) << title << " has no lesson of " << skill << ":\n" << taught;
            }
    }
}

// Small facts agree with the records: a course's zone names its subject, and a recording outside
// the schedule is not numbered as one of its lessons.
TEST_F(DemoWorldTest, CategoriesAndRecordingCaptionsAgreeWithTheRecords)
{
    // The expired courses go by the category their new editions' cards show.
    const std::map<std::string, std::string> categories = {{"1901", "四六级"}, {"1902", "考研"}};
    // These two detail checks run before sign-in, with the fixed names expected.
    for (const auto& [id, name] : categories)
        EXPECT_EQ(core::asText(core::at(course("detail.json", {{"courseId", id}}), "data")["categoryName"]), name) << id;
    // The signed-in session is needed for the "mycourse.json" listing of expired courses.
    signIn();
    const Json expired = core::at(course("mycourse.json", {{"expire", 1}}), "data");
    size_t listed = 0;
    for (const auto& item : core::asArray(core::at(expired, "expireCourses")))
        if (auto it = categories.find(core::asText(item["courseId"])); it != categories.end()) {
            EXPECT_EQ(core::asText(item["categoryName"]), it->second) << it->first;
            ++listed;
        }
    // A duplicate listing would push the count above two and fail, just as a missing course would.
    EXPECT_EQ(listed, categories.size());

    // Lessons are read from the data files on disk, while the schedule counts below come from the
    // server's replies.
    const auto records = lmdemo::courseRecords(lmdemo::DemoPlatform::defaultDataDir());
    std::map<std::string, int> scheduled;
    for (const auto& id : demo.courses().courseIds()) {
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        // As above, only the first schedule tab is counted.
        for (const auto& chapter : detail["schedule"][0]["subList"])
            scheduled[id] += int(chapter["subList"].size());
    }
    bool lecture = false;
    for (const auto& lesson : lmdemo::recordedLessons(records)) {
        SCOPED_TRACE(lesson.lessonId + "-" + lesson.subLessonId);
        // A caption starting with "第" carries a number that must not exceed the course's scheduled
        // lessons; an unknown course reads as 0 through operator[], so any positive number then
        // fails.
        if (lesson.place.starts_with("第")) {
            EXPECT_LE(std::atoi(lesson.place.c_str() + std::string("第").size()), scheduled[lesson.courseId]) << lesson.place;
        }
        // This lesson must carry the fixed label rather than a number, and the flag proves it was
        // listed at all.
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
    // Signing in lets the "my courses", expired-course and order lists name the learner's courses.
    signIn();
    // Each course id maps to the list of places it was shown and the picture address served there.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> pictures; // id -> (where, address)
    const Json index = course("index.json", {{"type", "ios"}});
    for (const auto& card : core::asArray(core::at(core::at(index, "data"), "courseInfoList")))
        pictures[core::asText(card["courseId"])].push_back({"discover", core::asText(card["courseAppImage"])});
    // The zone ids come from categories.json in the default data dir; pages 1 to 5 are read from
    // both card keys, because the key depends on the page.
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
    // Up to 50 orders are read; a single-course order (itemType 1) names its course by itemId, and
    // a package lists its courses under item.courses with "courseImg".
    const Json orders = course("myOrder.json", {{"offset", 0}, {"length", 50}});
    for (const auto& order : core::asArray(core::at(orders, "data"))) {
        if (core::asInt(order["itemType"]) == 1)
            pictures[core::asText(order["itemId"])].push_back({"orders", core::asText(order["item"]["courseImage"])});
        for (const auto& one : core::asArray(core::at(order["item"], "courses")))
            pictures[core::asText(one["courseId"])].push_back({"a package's order", core::asText(one["courseImg"])});
    }
    // At least 40 distinct course ids must have been collected before the covers are compared.
    ASSERT_GE(pictures.size(), 40u);
    // What a picture shows at a glance: its colour at the top left, clear of the title and the shine.
    const auto colour = [&](const std::string& url) {
        // A picture that fails to decode records a failure and yields a clear colour, so every
        // comparison with it fails too.
        const auto image = ui::Image::fromData(body(url), 2);
        EXPECT_TRUE(image) << url;
        return image ? image->pixel(2, 2) : ui::Color::clear();
    };
    for (auto& [id, listed] : pictures) {
        SCOPED_TRACE("course " + id);
        const Json detail = core::at(course("detail.json", {{"courseId", id}}), "data");
        // The sign-up confirmation's picture is fetched separately for each course with a POST and
        // added to that course's list.
        listed.push_back({"the sign-up confirmation", core::asText(core::at(site("POST", "course/app/pay.json", {{"courseId", id}}), "data")["courseImgUrl"])});
        const ui::Color header = colour(core::asText(detail["courseImgUrl"]));
        for (const auto& [where, url] : listed) {
            const ui::Color shown = colour(url);
            // Each red, green and blue channel must be within 0.02 of the header's, which lets the
            // same cover pass at other sizes.
            EXPECT_TRUE(std::abs(shown.r - header.r) < 0.02 && std::abs(shown.g - header.g) < 0.02 && std::abs(shown.b - header.b) < 0.02)
                << where << " shows " << url << " unlike the header's " << core::asText(detail["courseImgUrl"]);
        }
    }
}
