/*
 * Builds the demo's course records from the data folder: each "detail-<id>.json" supplies its
 * "data", and each plain id that only "categories.json" lists gets a record made from its zone
 * card. Every record then has its teacher ids swapped for the teachers' objects, its lessons
 * matched to teachers by skill, and a play address and download record set on each lesson. Its
 * hours come from the distinct lessons of its first tab. eachLesson walks schedule, tab, chapter
 * and entry for both courseRecords and recordedLessons; recordedLessons flattens the finished
 * records into one list.
 */
#include "demo/DemoRecords.h"

#include <set>
#include <utility>

#include "platform/core/File.h"

namespace lmdemo {

// A file that cannot be read and one that does not parse both give the default Json, so callers
// only test its shape.
core::Json readDataFile(const std::filesystem::path& file)
{
    auto text = core::File::read(file);
    auto json = text ? core::parseJson(*text) : std::nullopt;
    return json ? std::move(*json) : core::Json();
}

namespace {

// The skills a lesson may be of, as lessons and teachers' texts name them.
const char* const kSkills[] = {"听力", "阅读", "口语", "写作", "词汇", "翻译"};

// Ids are one to twelve decimal digits; twelve digits stay well inside long long, which std::stoll
// in courseRecords relies on.
bool plainId(const std::string& id)
{
    return !id.empty() && id.size() <= 12 && id.find_first_not_of("0123456789") == std::string::npos;
}

// Calls visit(entry's lesson, tab index, chapter) for every lesson object of a record's schedule.
template <typename Json, typename Visit>
void eachLesson(Json& data, Visit visit)
{
    if (!data.is_object() || !data.contains("schedule") || !data["schedule"].is_array())
        return;
    // t counts every schedule entry, non-object ones included, so the tab index passed to visit is
    // the entry's position and tab 0 is always the first entry.
    size_t t = 0;
    for (auto& tab : data["schedule"]) {
        if (tab.is_object() && tab.contains("subList") && tab["subList"].is_array())
            for (auto& chapter : tab["subList"])
                if (chapter.is_object() && chapter.contains("subList") && chapter["subList"].is_array())
                    for (auto& entry : chapter["subList"])
                        if (entry.is_object() && entry.contains("lesson") && entry["lesson"].is_object())
                            visit(entry["lesson"], t, std::as_const(chapter));
        ++t;
    }
}

// The record of a course only a zone lists, from its card.
core::Json zoneRecord(const std::string& zoneId, const core::Json& zone, const core::Json& listed)
{
    const std::string id = core::asText(core::at(listed, "courseId"));
    const std::string price = core::asText(core::at(listed, "courseSalePrice"));
    // The price the detail strikes out.
    const std::string original = core::asText(core::at(listed, "courseOriginalPrice"));
    core::Json lessons = core::Json::array();
    // Lesson n falls on first + (n - 1) * every; with day 2 and every 3 the lessons fall on days
    // 2, 5 and 8, and every is held at 1 or more.
    const int first = int(core::asInt(core::at(listed, "day")));
    const int every = int(std::max<int64_t>(1, core::asInt(core::at(listed, "every"))));
    int n = 0;
    for (const auto& title : core::asArray(core::at(listed, "lessons"))) {
        ++n;
        // The course id plus a two-digit lesson number: course "301" gives "30103" for its third
        // lesson and "30110" for its tenth; from the hundredth on the number takes three digits.
        const std::string lessonId = id + (n < 10 ? "0" : "") + std::to_string(n);
        lessons.push_back({{"title", core::asText(title)},
                           {"lesson",
                            {{"courseId", id},
                             {"lessonId", lessonId},
                             {"subLessonId", std::to_string(n)},
                             {"lessonTitle", core::asText(title)},
                             {"scheduleId", "0"},
                             {"hasHomework", false},
                             {"specialLesson", false},
                             {"day", first + (n - 1) * every}}}});
    }
    // A card with no original price shows the sale price as the original too.
    return {{"categoryId", zoneId},
            {"categoryName", core::asText(core::at(zone, "name"))},
            {"courseImgUrl", "http://course.example.test/demo/images/cover-" + id + ".png"},
            {"courseAppImage", core::asText(core::at(listed, "courseAppImage"))},
            {"courseIntroduction", core::asText(core::at(listed, "introduction"))},
            {"courseIntroductionUrl", ""},
            {"courseOriginalPrice", original.empty() ? price : original},
            {"courseSalePrice", price},
            {"courseTime", core::asText(core::at(listed, "courseTime"))},
            {"courseTitle", core::asText(core::at(listed, "courseTitle"))},
            {"coursestatus", 1},
            {"expireDate", "报名后一年内有效"},
            {"deadlineDay", 60},
            {"clock", core::asText(core::at(listed, "clock"))},
            {"teachers", core::at(listed, "teachers")},
            {"userNum", core::asText(core::at(listed, "userNum"))},
            // A flat timeline: each lesson on its day, played once it has been given.
            {"schedule", core::Json::array({{{"category", 0}, {"title", "课程表"}, {"subList", core::Json::array({{{"category", 0}, {"title", "全部课时"}, {"subList", lessons}}})}}})}};
}

} // namespace

std::string recordingUrl(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId)
{
    // For course "301", lesson "30103", sub-lesson "3" this gives ".../replay/301/30103-3.mp4".
    return "http://live.example.test/replay/" + courseId + "/" + lessonId + "-" + subLessonId + ".mp4";
}

core::Json lessonTeacher(const core::Json& teacherList, const core::Json& lesson)
{
    // The first teacher is the fallback; the loop overwrites it on every id match, so the last
    // matching teacher wins.
    core::Json teacher = teacherList.empty() || !teacherList.is_array() ? core::Json() : teacherList[0];
    for (const auto& one : core::asArray(teacherList))
        if (core::asText(core::at(one, "teacherId")) == core::asText(core::at(lesson, "teacherId")))
            teacher = one;
    return teacher;
}

std::string teacherName(const core::Json& teacher)
{
    const std::string name = core::asText(core::at(teacher, "name"));
    // "赵明" becomes "赵明老师"; a name already ending in "老师" and an empty name are returned as they
    // are.
    return name.empty() || name.ends_with("老师") ? name : name + "老师";
}

std::string composedLessonId(const core::Json& lesson)
{
    const std::string sub = core::asText(core::at(lesson, "subLessonId"));
    const std::string schedule = core::asText(core::at(lesson, "scheduleId"));
    std::string id = core::asText(core::at(lesson, "lessonId")) + "-" + sub;
    // Lesson "30103", sub-lesson "3", schedule "7" gives "30103-3-3"; schedule "0" or an empty one
    // gives "30103-3".
    if (!schedule.empty() && schedule != "0")
        id += "-" + sub;
    return id;
}

// An hour and a half per lesson, rounded up: 3 lessons give (9 + 1) / 2 = 5, and 4 lessons give 13
// / 2 = 6.
int courseHours(size_t lessons) { return int((lessons * 3 + 1) / 2); }

std::map<std::string, core::Json> teacherRecords(const std::filesystem::path& dataDir)
{
    std::map<std::string, core::Json> teachers;
    const core::Json list = readDataFile(dataDir / "teachers.json");
    // Entries with no teacherId are skipped; a later entry with the same id replaces the earlier
    // one.
    for (const auto& teacher : core::asArray(list))
        if (const std::string id = core::asText(core::at(teacher, "teacherId")); !id.empty())
            teachers[id] = teacher;
    return teachers;
}

std::map<std::string, core::Json> courseRecords(const std::filesystem::path& dataDir)
{
    std::map<std::string, core::Json> records;
    std::error_code error;
    // With an error_code a missing or unreadable folder yields no entries instead of throwing.
    for (const auto& file : std::filesystem::directory_iterator(dataDir, error)) {
        const std::string name = file.path().filename().string();
        if (!name.starts_with("detail-") || !name.ends_with(".json"))
            continue;
        // Drops the 7 characters of "detail-" and the 5 of ".json": "detail-301.json" gives "301",
        // while "detail-.json" gives "", which plainId rejects.
        const std::string id = name.substr(7, name.size() - 12);
        core::Json data = core::asDict(core::at(readDataFile(file.path()), "data"));
        if (plainId(id) && !data.empty())
            records[id] = std::move(data);
    }
    const core::Json zones = core::asDict(readDataFile(dataDir / "categories.json"));
    for (const auto& [zoneId, zone] : zones.items())
        for (const auto& listed : core::asArray(core::at(zone, "courses"))) {
            const std::string id = core::asText(core::at(listed, "courseId"));
            // A detail file wins over a zone card, a card with no title is skipped, and of two
            // zones listing one id only the first reached is used.
            if (plainId(id) && !records.count(id) && !core::asText(core::at(listed, "courseTitle")).empty())
                records[id] = zoneRecord(zoneId, zone, listed);
        }

    const auto teachers = teacherRecords(dataDir);
    for (auto& [id, data] : records) {
        // Teachers by id: one name, picture and text for a teacher wherever they teach.
        core::Json list = core::Json::array();
        // Ids with no entry in "teachers.json" are dropped.
        for (const auto& teacherId : core::asArray(core::at(data, "teachers")))
            if (auto it = teachers.find(core::asText(teacherId)); it != teachers.end())
                list.push_back(it->second);
        // A lesson of a skill is given by the course's teacher of that skill, if it has one.
        eachLesson(data, [&](core::Json& lesson, size_t, const core::Json& chapter) {
            const std::string taught = core::asText(core::at(chapter, "title")) + " " + core::asText(core::at(lesson, "lessonTitle"));
            for (const char* skill : kSkills) {
                if (taught.find(skill) == std::string::npos)
                    continue;
                for (const auto& teacher : list)
                    if (core::asText(core::at(teacher, "description")).find(skill) != std::string::npos) {
                        lesson["teacherId"] = core::at(teacher, "teacherId");
                        return;
                    }
            }
        });
        data["teacherList"] = std::move(list);
        // The id list is no longer needed once teacherList holds the full objects.
        data.erase("teachers");
        // Every lesson plays its own recording and downloads it once given; its download record
        // names the file it downloads as and its lesson by the id the detail composes.
        std::set<std::string> scheduled;
        eachLesson(data, [&](core::Json& lesson, size_t tab, const core::Json&) {
            const std::string lessonId = core::asText(core::at(lesson, "lessonId"));
            const std::string sub = core::asText(core::at(lesson, "subLessonId"));
            lesson["videoUrl"] = recordingUrl(id, lessonId, sub);
            if (!lesson.contains("recordInfo") || !lesson["recordInfo"].is_object())
                lesson["recordInfo"] = {{"courseId", std::stoll(id)}};
            core::Json& record = lesson["recordInfo"];
            if (core::asText(core::at(record, "name")).empty())
                record["name"] = id + "-" + sub + ".mp4";
            // A download replays with the lesson's chat, whichever screen it is opened from.
            record["lessonId"] = composedLessonId(lesson);
            // Only the schedule tab counts toward hours, and the set counts a lesson repeated in
            // it once.
            if (tab == 0)
                scheduled.insert(lessonId + "-" + sub);
        });
        data["coursePeriod"] = courseHours(scheduled.size());
    }
    return records;
}

std::vector<RecordedLesson> recordedLessons(const std::map<std::string, core::Json>& records)
{
    std::vector<RecordedLesson> lessons;
    // seen spans every course, so a lesson/sub-lesson pair listed twice yields one entry, the
    // first in map order (course ids in ascending string order).
    std::set<std::string> seen;
    for (const auto& [id, data] : records) {
        int index = 0;
        eachLesson(data, [&](const core::Json& lesson, size_t tab, const core::Json& chapter) {
            RecordedLesson one{id, core::asText(core::at(lesson, "lessonId")), core::asText(core::at(lesson, "subLessonId")),
                               core::asText(core::at(data, "courseTitle")), core::asText(core::at(lesson, "lessonTitle")), {}};
            // Lessons with no id and repeats are skipped before index advances, so the schedule is
            // numbered without gaps.
            if (one.lessonId.empty() || !seen.insert(one.lessonId + "-" + one.subLessonId).second)
                return;
            // Only the schedule counts the course's lessons; an older recording goes by its chapter.
            one.place = tab == 0 ? "第" + std::to_string(++index) + "讲" : core::asText(core::at(chapter, "title"));
            lessons.push_back(std::move(one));
        });
    }
    return lessons;
}

} // namespace lmdemo
