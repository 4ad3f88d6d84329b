/*
 * Builds the demo course catalogue from the data folder's records and answers the course API and
 * its HTML pages from it. load() turns each lesson's relative day and the course clock into
 * absolute start times, fills in the time text, sign-up deadline and introduction, then swaps the
 * finished maps in under m_mutex. Every reader locks m_mutex, works on copies, and marks lesson
 * status against the current time: 0 to come, 1 being taught, 2 given. find() does not lock, so
 * callers hold m_mutex while using what it returns. Ownership comes from m_orders, which is asked
 * before the lock is taken.
 */
#include "demo/DemoCourses.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "demo/DemoClock.h"
#include "demo/DemoOrders.h"
#include "demo/DemoRecords.h"
#include "demo/DemoText.h"
#include "platform/core/File.h"

namespace lmdemo {

namespace {

// Minutes after midnight of "HH:MM"; "now" is the half hour the demo starts in, so that class is
// being taught for an hour at least.
int clockMinutes(const std::string& clock, core::Seconds start)
{
    // Rounds down to the half hour. At 14:47 this gives 887 / 30 × 30 = 870, which is 14:30.
    if (clock == "now")
        return minuteOfDay(start) / 30 * 30;
    int hours = 0, minutes = 0;
    // Text that does not parse, or is out of range such as "25:00", falls back to 20:00. A short
    // form like "8:5" is read as 08:05.
    if (std::sscanf(clock.c_str(), "%d:%d", &hours, &minutes) != 2 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return 20 * 60;
    return hours * 60 + minutes;
}

// The array under key of an object, null when there is none.
template <typename Json>
Json* arrayAt(Json& parent, const char* key)
{
    // Templated so that const and mutable JSON both work. Returns null unless key holds an array.
    if (!parent.is_object() || !parent.contains(key) || !parent.at(key).is_array())
        return nullptr;
    return &parent.at(key);
}

// Calls visit(lesson object, in the first tab) for every lesson of every schedule tab.
template <typename Json, typename Visit>
void eachLesson(Json& data, Visit visit)
{
    // Walks schedule → tabs → chapters (subList) → entries (subList) → lesson, skipping any level
    // that is not shaped that way. The flag is true only for lessons of tab 0.
    auto* tabs = arrayAt(data, "schedule");
    for (size_t t = 0; tabs && t < tabs->size(); ++t)
        if (auto* chapters = arrayAt(tabs->at(t), "subList"))
            for (auto& chapter : *chapters)
                if (auto* entries = arrayAt(chapter, "subList"))
                    for (auto& entry : *entries)
                        if (entry.is_object() && entry.contains("lesson") && entry.at("lesson").is_object())
                            visit(entry.at("lesson"), t == 0);
}

// For example, lessonId "L1" and subLessonId "2" give "L1-2". This key is compared with
// lessonKeyText and with lessonStart() keys.
std::string lessonKey(const core::Json& lesson)
{
    return core::asText(core::at(lesson, "lessonId")) + "-" + core::asText(core::at(lesson, "subLessonId"));
}

// The introduction's "{title}", "{time}", "{count}", "{hours}", "{teachers}" (links to their
// pages), "{timetable}" (the schedule's chapters with their dates and lessons) and
// "{course:<id>}" (a link to that course's detail, where one signs up) filled from the records.
template <typename Courses, typename Course>
std::string introduction(const Course& course, const Courses& courses)
{
    // Expects load() to have already written the lessons' startTime in milliseconds, which is why
    // this runs in a second pass.
    const core::Json& data = course.data;
    std::string text = core::asText(core::at(data, "courseIntroduction"));
    // A record's plain text wears the designed pages' look too.
    if (text.find("/demo/web/intro.css\"") == std::string::npos)
        text = "<link rel=\"stylesheet\" href=\"http://course.example.test/demo/web/intro.css\">\n" + text;
    std::string teachers;
    // Teacher links are joined with "、", and each name is HTML-escaped.
    for (const auto& teacher : core::asArray(core::at(data, "teacherList")))
        teachers += std::string(teachers.empty() ? "" : "、") + "<a href=\"" + teacherAddress(core::asText(core::at(teacher, "teacherId"))) +
                    "\">" + htmlEscaped(core::asText(core::at(teacher, "name"))) + "</a>";
    const std::string count = std::to_string(course.lessons.size());
    const std::string hours = std::to_string(core::asInt(core::at(data, "coursePeriod")));
    std::string rows;
    const core::Json& tabs = core::at(data, "schedule");
    // Only the first tab's chapters become rows. Each row spans its lessons' earliest to latest
    // start, and chapters with no lessons are skipped.
    if (!tabs.empty())
        for (const auto& chapter : core::asArray(core::at(tabs[0], "subList"))) {
            core::Seconds first = 0, last = 0;
            size_t lessons = 0;
            for (const auto& entry : core::asArray(core::at(chapter, "subList"))) {
                const core::Seconds at = core::asDouble(core::at(core::at(entry, "lesson"), "startTime")) / 1000;
                // The earliest time is seeded from the chapter's first lesson, so it does not stay
                // at 0.
                first = lessons == 0 ? at : std::min(first, at);
                last = std::max(last, at);
                ++lessons;
            }
            if (lessons == 0)
                continue;
            const std::string span = first == last ? dayText(first) : dayText(first) + "-" + dayText(last);
            rows += "<tr><td>" + htmlEscaped(core::asText(core::at(chapter, "title"))) + "</td><td>" + span + "</td><td>" +
                    std::to_string(lessons) + "课时</td></tr>";
        }
    // The totals row repeats the course time text and adds the lesson count and the hours.
    const std::string timetable = "<table><tr><th>内容</th><th>时间</th><th>课时</th></tr>" + rows + "<tr><td>合计</td><td>" +
                                  htmlEscaped(core::asText(core::at(data, "courseTime"))) + "</td><td>" + count + "课时（" + hours +
                                  "小时）</td></tr></table>";
    // other is the text after the placeholder's name, such as the id in "{course:<id>}". Names not
    // handled here return nullopt.
    return filled(text, [&](const std::string& name, const std::string& other) -> std::optional<std::string> {
        if (name == "title")
            return htmlEscaped(core::asText(core::at(data, "courseTitle")));
        if (name == "time")
            return htmlEscaped(core::asText(core::at(data, "courseTime")));
        if (name == "count")
            return count;
        if (name == "hours")
            return hours;
        if (name == "teachers")
            return teachers;
        if (name == "timetable")
            return timetable;
        if (name == "course") {
            // courses is load()'s own map, so any course in the folder can be linked. An unknown
            // id yields an empty string.
            auto it = courses.find(other);
            return it == courses.end() ? std::string() : detailLink(other, core::asText(core::at(it->second.data, "courseTitle")));
        }
        return std::nullopt;
    });
}

} // namespace

// For example, a lesson is being taught (1) from start until kLessonMinutes later, and is given
// (2) from then on.
int DemoCourses::lessonStatus(core::Seconds start, core::Seconds now)
{
    if (now < start)
        return 0;
    return now < start + kLessonMinutes * 60 ? 1 : 2;
}

void DemoCourses::load(const std::filesystem::path& dataDir, core::Seconds start, core::Seconds launch)
{
    // A non-positive launch means the demo is running in its first launch, so launch equals start.
    if (launch <= 0)
        launch = start;
    std::map<std::string, Course> courses;
    for (auto& [id, data] : courseRecords(dataDir)) {
        Course course;
        const std::string given = core::asText(core::at(data, "clock"));
        // clock is read against start and launchClock against launch. They differ only for "now".
        const int clock = clockMinutes(given, start);
        // A class taught now is taught now at every launch; the classes before it keep their dates.
        const bool taughtNow = given == "now";
        const int launchClock = clockMinutes(given, launch);
        core::Seconds first = 0, last = 0;
        std::set<std::string> listed;
        eachLesson(data, [&](core::Json& lesson, bool firstTab) {
            const int day = int(core::asInt(core::at(lesson, "day")));
            // For a course taught "now", lessons on day 0 or later follow the current launch. A
            // run started at 09:10 and launched again at 15:40 puts day 0 at 15:30 of the launch
            // day, while negative days stay fixed from start.
            const core::Seconds at = taughtNow && day >= 0 ? localMoment(launch, day, launchClock) : localMoment(start, day, clock);
            // The relative day is replaced by absolute millisecond times that the API reads.
            lesson.erase("day");
            lesson["startTime"] = at * 1000;
            lesson["updateTime"] = at * 1000;
            // The time text tells the schedule's span, not that of older recordings in later tabs.
            if (firstTab) {
                first = first == 0 ? at : std::min(first, at);
                last = std::max(last, at);
            }
            // course.lessons keeps first-tab lessons once per key, in schedule order. front() is
            // later taken as the first lesson on the assumption that this order matches time
            // order.
            if (firstTab && listed.insert(lessonKey(lesson)).second)
                course.lessons.push_back({core::asText(core::at(lesson, "lessonId")), core::asText(core::at(lesson, "subLessonId")),
                                          core::asText(core::at(lesson, "lessonTitle")), at,
                                          teacherName(lessonTeacher(core::at(data, "teacherList"), lesson))});
        });
        // Fills "{from}", "{to}", "{clock}" and "{count}" of the record's time text. The clock
        // shown is the launch's clock for a course taught now.
        const std::string time = filledWith(core::asText(core::at(data, "courseTime")), {{"from", dayText(first)},
                                                                                         {"to", dayText(last)},
                                                                                         {"clock", clockText(taughtNow ? launchClock : clock)},
                                                                                         {"count", std::to_string(course.lessons.size())}});
        data["courseTime"] = time;
        // Sign-up for a taught course closes by its last class; one learnt at one's own pace keeps its day.
        core::Seconds deadline = localMoment(start, int(core::asInt(core::at(data, "deadlineDay"))), 23 * 60 + 59);
        if (last > 0 && time.find("随到随学") == std::string::npos)
            deadline = std::min(deadline, last);
        data["registrationDeadline"] = deadline * 1000;
        data.erase("deadlineDay");
        data.erase("clock");
        // A designed introduction page, where there is one, replaces the record's plain text.
        if (auto page = core::File::read(dataDir / "web" / ("intro-" + id + ".html")))
            data["courseIntroduction"] = std::move(*page);
        course.data = std::move(data);
        courses[id] = std::move(course);
    }
    // Introductions name the course, its teachers, lessons and hours as the records hold them.
    for (auto& [id, course] : courses)
        course.data["courseIntroduction"] = introduction(course, courses);

    // The index, categories and teachers are read before locking, so the lock only covers the swap
    // and readers see either the old world or the new one in full.
    core::Json index = readDataFile(dataDir / "index.json");
    core::Json zones = readDataFile(dataDir / "categories.json");
    auto teachers = teacherRecords(dataDir);
    std::lock_guard lock(m_mutex);
    m_courses = std::move(courses);
    m_teachers = std::move(teachers);
    m_index = core::asDict(core::at(index, "data"));
    m_zones = core::asDict(zones);
}

// Takes no lock. The pointer is valid only while the caller holds m_mutex, since load() replaces
// the map.
const DemoCourses::Course* DemoCourses::find(const std::string& courseId) const
{
    auto it = m_courses.find(courseId);
    return it == m_courses.end() ? nullptr : &it->second;
}

bool DemoCourses::exists(const std::string& courseId) const
{
    std::lock_guard lock(m_mutex);
    return find(courseId) != nullptr;
}

bool DemoCourses::bought(const std::string& courseId) const
{
    return m_orders.owns(courseId);
}

// Works on a copy of the data with statuses computed for this call. Returns null for an unknown
// course.
core::Json DemoCourses::detail(const std::string& courseId, bool signedIn) const
{
    // The learner's sign-up counts for whoever asks; only the learner sees the course as theirs.
    const bool taken = bought(courseId);
    const bool owned = signedIn && taken;
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    const Course* course = find(courseId);
    if (!course)
        return nullptr;
    core::Json data = course->data;
    eachLesson(data, [&](core::Json& lesson, bool) {
        const int status = lessonStatus(core::asDouble(core::at(lesson, "startTime")) / 1000, now);
        lesson["status"] = status;
        // A class is recorded, and so downloads, once it has been given.
        core::Json& record = lesson["recordInfo"];
        // Recording info is shown only for given lessons. Served records, keyed by record name,
        // are then merged over the stored fields.
        if (record.is_null() || status != 2) {
            lesson.erase("recordInfo");
            return;
        }
        if (auto served = m_served.find(core::asText(core::at(record, "name"))); served != m_served.end())
            record.update(served->second);
    });
    data["isBuy"] = owned ? 1 : 0;
    // Here userNum is sent as a string, while card() sends a number.
    data["userNum"] = std::to_string(core::asInt64(core::at(data, "userNum")) + (taken ? 1 : 0));
    return data;
}

// The listed entry from the index or a zone keeps its own fields, and the course's image, price,
// time and title overwrite them as text.
core::Json DemoCourses::card(const Course& course, const core::Json& listed, bool signedIn) const
{
    const core::Json& data = course.data;
    const std::string id = core::asText(core::at(listed, "courseId"));
    const bool taken = bought(id);
    const bool owned = signedIn && taken;
    core::Json card = listed;
    card["courseId"] = id;
    card["isBuy"] = owned ? 1 : 0;
    for (const char* key : {"courseAppImage", "courseSalePrice", "courseTime", "courseTitle"})
        card[key] = core::asText(core::at(data, key));
    card["userNum"] = core::asInt64(core::at(data, "userNum")) + (taken ? 1 : 0);
    return card;
}

core::Json DemoCourses::catalogue(bool signedIn) const
{
    std::lock_guard lock(m_mutex);
    core::Json data = m_index;
    core::Json cards = core::Json::array();
    // Index entries whose course did not load are left out.
    for (const auto& listed : core::asArray(core::at(m_index, "courseInfoList")))
        if (const Course* course = find(core::asText(core::at(listed, "courseId"))))
            cards.push_back(card(*course, listed, signedIn));
    data["courseInfoList"] = std::move(cards);
    return data;
}

core::Json DemoCourses::zone(const std::string& zoneId, bool signedIn) const
{
    std::lock_guard lock(m_mutex);
    core::Json cards = core::Json::array();
    // Cards are made only for entries of that zone whose course is loaded.
    for (const auto& listed : core::asArray(core::at(core::at(m_zones, zoneId), "courses")))
        if (const Course* course = find(core::asText(core::at(listed, "courseId"))))
            cards.push_back(card(*course, listed, signedIn));
    return cards;
}

core::Json DemoCourses::myCourse(const std::string& id, const Course& course, core::Seconds now) const
{
    const core::Json& data = course.data;
    core::Json item = {{"courseId", id},
                       {"courseAppImage", core::asText(core::at(data, "courseAppImage"))},
                       {"courseTime", core::asText(core::at(data, "courseTime"))},
                       {"courseTitle", core::asText(core::at(data, "courseTitle"))},
                       {"totalCourses", std::to_string(course.lessons.size())},
                       {"categoryName", ""},
                       {"index", ""},
                       {"lesson", ""},
                       {"subLesson", ""},
                       {"nextLiveTime", 0},
                       {"live", false}};
    // If more than one lesson is being taught, the last one in list order wins. nextLiveTime is
    // the first upcoming lesson in list order, and index is 1-based.
    for (size_t i = 0; i < course.lessons.size(); ++i) {
        const Lesson& lesson = course.lessons[i];
        const int status = lessonStatus(lesson.start, now);
        if (status == 1) {
            item["live"] = true;
            item["index"] = std::to_string(i + 1);
            item["lesson"] = lesson.lessonId;
            item["subLesson"] = lesson.subLessonId;
        } else if (status == 0 && core::asDouble(item["nextLiveTime"]) == 0) {
            item["nextLiveTime"] = lesson.start * 1000;
        }
    }
    // A course with no class to come names its category in place of the next class.
    if (!core::asBool(item["live"]) && core::asDouble(item["nextLiveTime"]) == 0) {
        std::string category;
        for (const auto& listed : core::asArray(core::at(m_index, "courseInfoList")))
            if (core::asText(core::at(listed, "courseId")) == id)
                category = core::asText(core::at(listed, "categoryName"));
        item["categoryName"] = category.empty() ? core::asText(core::at(data, "categoryName")) : category;
    }
    return item;
}

core::Json DemoCourses::myCourses(bool expired) const
{
    // The learner's courses, latest order first.
    const std::vector<std::string> owned = m_orders.ownedCourses();
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    core::Json started = core::Json::array(), unstarted = core::Json::array(), ended = core::Json::array();
    for (const auto& id : owned) {
        const Course* course = find(id);
        if (!course)
            continue;
        core::Json item = myCourse(id, *course, now);
        // A course with coursestatus 4 has ended. Otherwise it has started when it has no lessons
        // or its first lesson has begun.
        if (core::asInt(core::at(course->data, "coursestatus")) == 4)
            ended.push_back(std::move(item));
        else if (course->lessons.empty() || course->lessons.front().start <= now)
            started.push_back(std::move(item));
        else
            unstarted.push_back(std::move(item));
    }
    // expired asks only for ended courses. The other answer counts them in unvalidNum.
    if (expired)
        return {{"expireCourses", std::move(ended)}};
    return {{"startCourses", std::move(started)}, {"unstartCourses", std::move(unstarted)}, {"unvalidNum", ended.size()}};
}

DemoCourses::LiveLesson DemoCourses::liveLesson(const std::string& courseId, const std::string& lessonKeyText) const
{
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    LiveLesson found;
    if (const Course* course = find(courseId))
        eachLesson(course->data, [&](const core::Json& lesson, bool) {
            // Looks through every tab and keeps only the first lesson with that key.
            if (found.found || lessonKey(lesson) != lessonKeyText)
                return;
            found.found = true;
            found.teaching = lessonStatus(core::asDouble(core::at(lesson, "startTime")) / 1000, now) == 1;
            found.title = core::asText(core::at(lesson, "lessonTitle")) + (found.teaching ? " · 直播" : " · 回放");
            found.recording = core::asText(core::at(lesson, "videoUrl"));
        });
    return found;
}

core::Json DemoCourses::recordedChat(const std::string& courseId, const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    const Course* course = find(courseId);
    if (!course)
        return core::Json::array();
    const core::Json& teachers = core::at(course->data, "teacherList");
    core::Json lines = core::Json::array();
    // Only the first matching lesson produces lines. It can be matched by its composed id or by
    // its bare lessonId.
    eachLesson(course->data, [&](const core::Json& lesson, bool) {
        // Downloads made before their records named the lesson as the detail does carry its bare id.
        if (!lines.empty() || (composedLessonId(lesson) != key && core::asText(core::at(lesson, "lessonId")) != key))
            return;
        const core::Json teacher = lessonTeacher(teachers, lesson);
        const std::string teacherName = lmdemo::teacherName(teacher);
        const double start = core::asDouble(core::at(lesson, "startTime"));
        const std::string title = core::asText(core::at(lesson, "lessonTitle"));
        struct Line {
            int second;
            const char *id, *nick, *role;
            std::string text;
        };
        const Line said[] = {
            {0, "teacher", "", "1", "同学们好，这节课我们讲「" + title + "」"},
            {15, "u-301", "小鹿", "0", "老师好！"},
            {40, "u-302", "Kevin", "0", "「" + title + "」终于来了 [大笑]"},
            {240, "u-303", "晴天", "0", "这个方法好用，记下了"},
            {kLessonMinutes * 60 - 120, "teacher", "", "1", "「" + title + "」就讲到这里，课后记得复习"},
        };
        for (const auto& line : said)
            lines.push_back({{"senderId", std::string(line.id) == "teacher" ? core::asText(core::at(teacher, "teacherId")) : line.id},
                             {"senderNickName", std::string(line.id) == "teacher" ? teacherName : line.nick},
                             {"senderRole", line.role},
                             {"value", line.text},
                             {"sendTime", start + line.second * 1000.0}});
    });
    return lines;
}

// Returns the first lesson being taught, taken in ascending course id order, or a pair of empty
// strings when none is.
std::pair<std::string, std::string> DemoCourses::teachingNow() const
{
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    for (const auto& [id, course] : m_courses)
        for (const auto& lesson : course.lessons)
            if (lessonStatus(lesson.start, now) == 1)
                return {id, lesson.lessonId + "-" + lesson.subLessonId};
    return {};
}

core::Seconds DemoCourses::courseStart(const std::string& courseId) const
{
    std::lock_guard lock(m_mutex);
    const Course* course = find(courseId);
    // The first first-tab lesson in schedule order, or 0 for an unknown course or one without
    // lessons.
    return course && !course->lessons.empty() ? course->lessons.front().start : 0;
}

std::string DemoCourses::firstLessonTitle(const std::string& courseId) const
{
    std::lock_guard lock(m_mutex);
    const Course* course = find(courseId);
    return course && !course->lessons.empty() ? course->lessons.front().title : std::string();
}

// Searches first-tab lessons only, by the "lessonId-subLessonId" key. Returns 0 when none matches.
core::Seconds DemoCourses::lessonStart(const std::string& courseId, const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    if (const Course* course = find(courseId))
        for (const auto& lesson : course->lessons)
            if (lesson.lessonId + "-" + lesson.subLessonId == key)
                return lesson.start;
    return 0;
}

// Collects recordings from all tabs. Empty video URLs are skipped, and pairs of URL and record
// name already collected are dropped.
std::vector<DemoCourses::Recording> DemoCourses::recordings() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Recording> all;
    for (const auto& [id, course] : m_courses)
        eachLesson(course.data, [&](const core::Json& lesson, bool) {
            const RecordedLesson made{id, core::asText(core::at(lesson, "lessonId")), core::asText(core::at(lesson, "subLessonId")), "", "", {}};
            Recording r{core::asText(core::at(lesson, "videoUrl")), core::asText(core::at(core::at(lesson, "recordInfo"), "name")),
                        made.file()};
            const bool known = std::any_of(all.begin(), all.end(), [&](const Recording& o) {
                return o.videoUrl == r.videoUrl && o.recordName == r.recordName;
            });
            if (!r.videoUrl.empty() && !known)
                all.push_back(std::move(r));
        });
    return all;
}

// Keyed by record name. detail() merges each entry into the matching lesson's recordInfo.
void DemoCourses::setServedRecords(std::map<std::string, core::Json> records)
{
    std::lock_guard lock(m_mutex);
    m_served = std::move(records);
}

// An empty string when the course is unknown or no lesson is found.
std::string DemoCourses::nextLessonText(const std::string& courseId) const
{
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    const Lesson* lesson = nextLesson(find(courseId), now);
    return lesson ? dayClockText(lesson->start) : std::string();
}

// "{next:<id>}" and "{first:<id>}" name a course. Entries of more are used only for placeholders
// that carry no id, and other names return nullopt.
std::string DemoCourses::expand(const std::string& text, const std::map<std::string, std::string>& more) const
{
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    return filled(text, [&](const std::string& name, const std::string& id) -> std::optional<std::string> {
        if (name == "next") {
            const Lesson* lesson = nextLesson(find(id), now);
            return lesson ? dayClockText(lesson->start) : std::string();
        }
        if (name == "first") {
            const Course* course = find(id);
            return course && !course->lessons.empty() ? course->lessons.front().title : std::string();
        }
        if (auto it = more.find(name); it != more.end() && id.empty())
            return it->second;
        return std::nullopt;
    });
}

// Static: "now" is resolved against start.
core::Seconds DemoCourses::localTime(core::Seconds start, int day, const std::string& clock)
{
    return localMoment(start, day, clockMinutes(clock, start));
}

std::string DemoCourses::coursePage(const std::string& courseId, bool signedIn) const
{
    // detail() takes the lock itself, so none is held here. Anything that is not an object, such
    // as null for an unknown course, gives an empty page.
    const core::Json data = detail(courseId, signedIn);
    if (!data.is_object())
        return {};
    auto text = [&](const char* key) { return htmlEscaped(core::asText(core::at(data, key))); };
    std::string teachers;
    for (const auto& teacher : core::asArray(core::at(data, "teacherList")))
        teachers += "<li><a href=\"" + teacherAddress(core::asText(core::at(teacher, "teacherId"))) + "\"><b>" + htmlEscaped(core::asText(core::at(teacher, "name"))) + "</b></a> " +
                    htmlEscaped(core::asText(core::at(teacher, "description"))) + "</li>";
    // A signed-in owner sees "已报名" in place of the price. Every field is escaped except the
    // introduction, which is HTML.
    const bool owned = core::asInt(core::at(data, "isBuy")) != 0;
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + text("courseTitle") +
           "</title><style>body{margin:0;font-family:sans-serif;color:#222;background:#f5f5f5}"
           "img{width:100%;display:block}.box{background:#fff;padding:12px 16px;margin-bottom:8px}"
           "h1{font-size:18px;margin:0 0 6px}.time{color:#666;font-size:13px}"
           ".price{color:#209C61;font-size:18px;font-weight:bold}.old{color:#bbb;text-decoration:line-through;font-size:12px}"
           ".num{color:#999;font-size:12px}</style></head><body>"
           "<img src=\"" + text("courseImgUrl") + "\" alt=\"\">"
           "<div class=\"box\"><h1>" + text("courseTitle") + "</h1><p class=\"time\">" + text("courseTime") + "</p>"
           "<p><span class=\"price\">" + (owned ? std::string("已报名") : "¥" + text("courseSalePrice")) +
           "</span> <span class=\"old\">¥" + text("courseOriginalPrice") + "</span></p>"
           "<p class=\"num\">" + text("userNum") + "人已报名 · " + text("expireDate") + "</p></div>"
           "<div class=\"box\">" + core::asText(core::at(data, "courseIntroduction")) + "</div>" +
           (teachers.empty() ? std::string() : "<div class=\"box\"><h3>授课老师</h3><ul>" + teachers + "</ul></div>") +
           "</body></html>";
}

std::string DemoCourses::teacherPage(const std::string& teacherId) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_teachers.find(teacherId);
    // An unknown teacher gives an empty page.
    if (found == m_teachers.end())
        return {};
    const core::Json& teacher = found->second;
    auto text = [&](const char* key) { return htmlEscaped(core::asText(core::at(teacher, key))); };
    std::string courses;
    for (const auto& [id, course] : m_courses)
        for (const auto& one : core::asArray(core::at(course.data, "teacherList")))
            if (core::asText(core::at(one, "teacherId")) == teacherId) {
                const core::Json& data = course.data;
                // A time text that counts the lessons already needs no second count.
                const std::string time = core::asText(core::at(data, "courseTime"));
                courses += "<li>" + detailLink(id, core::asText(core::at(data, "courseTitle"))) + "<br><span class=\"small\">" + htmlEscaped(time) +
                           (time.find("共") != std::string::npos ? std::string() : " · 共" + std::to_string(course.lessons.size()) + "讲") +
                           "</span></li>";
            }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + text("name") +
           "</title><link rel=\"stylesheet\" href=\"http://course.example.test/demo/web/page.css\">"
           "<style>.who{text-align:center}.who img{width:88px;height:88px;border-radius:44px;margin-top:12px}"
           ".motto{color:#09BC64}</style></head><body>"
           "<div class=\"card who\"><img src=\"" + text("imgUrl") + "\" alt=\"\"><h1>" + text("name") + "</h1><p>" + text("description") +
           "</p>" + (core::asText(core::at(teacher, "encourage")).empty() ? std::string() : "<p class=\"motto\">“" + text("encourage") + "”</p>") +
           "</div><div class=\"card\"><h2>主讲课程</h2><ul>" + courses + "</ul></div></body></html>";
}

// Ids come out in ascending map order.
std::vector<std::string> DemoCourses::courseIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> ids;
    for (const auto& [id, course] : m_courses)
        ids.push_back(id);
    return ids;
}

} // namespace lmdemo
