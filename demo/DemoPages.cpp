// The pages of the demo's site: what they say of courses, lessons and dates comes from the course
// records at the time a page is asked for.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "demo/DemoClock.h"
#include "demo/DemoCourses.h"
#include "demo/DemoText.h"

namespace lmdemo {

namespace {

// How many courses a zone's section of a page shows.
constexpr size_t kZoneSectionCourses = 3;

// The course's title as text, looked up under "courseTitle" in its record.
std::string title(const core::Json& data) { return core::asText(core::at(data, "courseTitle")); }

bool freeCourse(const core::Json& data)
{
    const std::string price = core::asText(core::at(data, "courseSalePrice"));
    char* end = nullptr;
    const double value = std::strtod(price.c_str(), &end);
    // Free only when the whole sale price parses as a number equal to zero: "0" or "0.00" count,
    // but "", "0元" or "abc" do not, because strtod stops before the text and leaves end short of
    // the terminator.
    return !price.empty() && end && *end == '\0' && value == 0;
}

// The items one after the other, earliest first.
std::string inOrder(std::vector<std::pair<core::Seconds, std::string>> items)
{
    // A stable sort, so items with the same start keep the order they were pushed in.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string list;
    for (const auto& item : items)
        list += item.second;
    return list;
}

} // namespace

// Copies the course's lessons, leaves out those whose lessonStatus is 2, and orders the rest by
// start time.
std::vector<DemoCourses::Lesson> DemoCourses::comingLessons(const Course& course, core::Seconds now)
{
    std::vector<Lesson> coming;
    for (const auto& lesson : course.lessons)
        if (lessonStatus(lesson.start, now) != 2)
            coming.push_back(lesson);
    // This sort is not stable: lessons with equal starts may come out in either order.
    std::sort(coming.begin(), coming.end(), [](const Lesson& a, const Lesson& b) { return a.start < b.start; });
    return coming;
}

// Returns the first lesson, in the list's own order, whose start is strictly after now. A start
// equal to now does not count. A null course, or no later lesson, gives null. The pointer points
// into course->lessons.
const DemoCourses::Lesson* DemoCourses::nextLesson(const Course* course, core::Seconds now)
{
    if (course)
        for (const auto& lesson : course->lessons)
            if (lesson.start > now)
                return &lesson;
    return nullptr;
}

std::string DemoCourses::page(const std::string& text) const
{
    // The time is read once, so every placeholder on the page is judged against the same instant.
    const core::Seconds now = core::now();
    // The lock is held until filled returns, so all the lambdas below read the records under it.
    std::lock_guard lock(m_mutex);
    auto data = [&](const std::string& id) -> const core::Json& {
        // A static empty value lets the returned reference outlive the call when the id is
        // unknown.
        static const core::Json none;
        const Course* course = find(id);
        return course ? course->data : none;
    };
    // "正在直播《title》" for a class taught now, "M月d日 HH:mm《title》" for one to come.
    auto classText = [&](const Lesson& lesson) {
        return (lessonStatus(lesson.start, now) == 1 ? std::string("正在直播") : dayClockText(lesson.start)) + "《" +
               htmlEscaped(lesson.title) + "》";
    };
    // This local lambda shadows the member of the same name, so it calls DemoCourses::nextLesson
    // explicitly.
    auto nextLesson = [&](const std::string& id) { return DemoCourses::nextLesson(find(id), now); };
    // The class taught now, if any, and the next one of every course the discover page lists.
    auto classes = [&] {
        std::vector<std::pair<core::Seconds, std::string>> items;
        for (const auto& listed : core::asArray(core::at(m_index, "courseInfoList"))) {
            const std::string id = core::asText(core::at(listed, "courseId"));
            const Course* course = find(id);
            if (!course)
                continue;
            const auto coming = comingLessons(*course, now);
            for (size_t i = 0; i < coming.size() && i < 2; ++i) {
                // Each course gives at most two lines, and the second only when the first is live
                // (status 1). For example, with a live 19:00 lesson and a 20:00 lesson both are
                // listed; with a 19:00 lesson that has not started, only that one is.
                if (i == 1 && lessonStatus(coming[0].start, now) != 1)
                    break;
                items.push_back({coming[i].start, "<li>" + classText(coming[i]) + " " + detailLink(id, title(course->data)) + "</li>"});
            }
        }
        // Lines from all courses are merged into one list by start time.
        return inOrder(std::move(items));
    };
    auto zoneSection = [&](const std::string& zoneId) {
        const core::Json& zone = core::at(m_zones, zoneId);
        std::string items;
        size_t shown = 0;
        for (const auto& listed : core::asArray(core::at(zone, "courses"))) {
            const std::string id = core::asText(core::at(listed, "courseId"));
            // Unknown courses are skipped and do not count toward the three. With A, an unknown B,
            // then C, D and E, the section shows A, C and D.
            if (shown == kZoneSectionCourses || !find(id))
                continue;
            ++shown;
            items += "<li>" + detailLink(id, title(data(id))) + " <span class=\"small\">" +
                     htmlEscaped(core::asText(core::at(data(id), "courseTime"))) + "</span></li>";
        }
        return "<h2>" + htmlEscaped(core::asText(core::at(zone, "name"))) + "</h2><ul>" + items + "</ul>";
    };
    auto freeCourses = [&] {
        std::vector<std::pair<core::Seconds, std::string>> items;
        for (const auto& [id, course] : m_courses) {
            const auto coming = comingLessons(course, now);
            // A course appears only if it is free and still has a lesson in its coming list.
            if (!freeCourse(course.data) || coming.empty())
                continue;
            // A live lesson reads "，正在直播《…》". A later one reads "，下节 M月d日 HH:mm《…》".
            const bool live = lessonStatus(coming[0].start, now) == 1;
            items.push_back({coming[0].start, "<li>" + detailLink(id, title(course.data)) + "：" +
                                                  htmlEscaped(core::asText(core::at(course.data, "courseTime"))) + (live ? "，" : "，下节 ") +
                                                  classText(coming[0]) + "</li>"});
        }
        return inOrder(std::move(items));
    };
    // Each placeholder name maps to a piece of HTML; any other name gives no value.
    return filled(text, [&](const std::string& name, const std::string& id) -> std::optional<std::string> {
        if (name == "title")
            return htmlEscaped(title(data(id)));
        if (name == "course")
            return find(id) ? detailLink(id, title(data(id))) : std::string();
        if (name == "next") {
            const Lesson* lesson = nextLesson(id);
            return lesson ? dayClockText(lesson->start) : std::string();
        }
        if (name == "nextLesson") {
            const Lesson* lesson = nextLesson(id);
            return lesson ? htmlEscaped(lesson->title) : std::string();
        }
        if (name == "nextTeacher") {
            const Lesson* lesson = nextLesson(id);
            return lesson ? htmlEscaped(lesson->teacher) : std::string();
        }
        // The classes and free lists are rebuilt each time their placeholder appears.
        if (name == "classes")
            return classes();
        if (name == "zone")
            return zoneSection(id);
        if (name == "free")
            return freeCourses();
        return std::nullopt;
    });
}

} // namespace lmdemo
