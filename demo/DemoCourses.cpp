#include "demo/DemoCourses.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "demo/DemoOrders.h"
#include "platform/core/File.h"

namespace lmdemo {

namespace {

constexpr int kCourseOrder = 1;
constexpr int kPaid = 11;

core::Json readJson(const std::filesystem::path& file)
{
    auto text = core::File::read(file);
    auto json = text ? core::parseJson(*text) : std::nullopt;
    return json ? std::move(*json) : core::Json();
}

tm localTm(core::Seconds at)
{
    const time_t t = static_cast<time_t>(at);
    tm local{};
    localtime_r(&t, &local);
    return local;
}

// The local time `day` days after the day of `start`, at `minutes` after its midnight.
core::Seconds placed(core::Seconds start, int day, int minutes)
{
    tm local = localTm(start);
    local.tm_mday += day;
    local.tm_hour = minutes / 60;
    local.tm_min = minutes % 60;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<core::Seconds>(mktime(&local));
}

// Minutes after midnight of "HH:MM"; "now" is the half hour the demo starts in, so that class is
// being taught for an hour at least.
int clockMinutes(const std::string& clock, core::Seconds start)
{
    if (clock == "now") {
        const tm local = localTm(start);
        return (local.tm_hour * 60 + local.tm_min) / 30 * 30;
    }
    int hours = 0, minutes = 0;
    if (std::sscanf(clock.c_str(), "%d:%d", &hours, &minutes) != 2 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return 20 * 60;
    return hours * 60 + minutes;
}

std::string format(const char* pattern, int a, int b)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

std::string clockText(int minutes) { return format("%02d:%02d", minutes / 60, minutes % 60); }

std::string dayText(core::Seconds at)
{
    const tm local = localTm(at);
    return format("%d月%d日", local.tm_mon + 1, local.tm_mday);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The array under key of an object, null when there is none.
template <typename Json>
Json* arrayAt(Json& parent, const char* key)
{
    if (!parent.is_object() || !parent.contains(key) || !parent.at(key).is_array())
        return nullptr;
    return &parent.at(key);
}

// Calls visit(lesson object, in the first tab) for every lesson of every schedule tab.
template <typename Json, typename Visit>
void eachLesson(Json& data, Visit visit)
{
    auto* tabs = arrayAt(data, "schedule");
    for (size_t t = 0; tabs && t < tabs->size(); ++t)
        if (auto* chapters = arrayAt(tabs->at(t), "subList"))
            for (auto& chapter : *chapters)
                if (auto* entries = arrayAt(chapter, "subList"))
                    for (auto& entry : *entries)
                        if (entry.is_object() && entry.contains("lesson") && entry.at("lesson").is_object())
                            visit(entry.at("lesson"), t == 0);
}

std::string lessonKey(const core::Json& lesson)
{
    return core::asText(core::at(lesson, "lessonId")) + "-" + core::asText(core::at(lesson, "subLessonId"));
}

std::string htmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

bool plainId(const std::string& id)
{
    return !id.empty() && id.size() <= 12 && id.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

int DemoCourses::lessonStatus(core::Seconds start, core::Seconds now)
{
    if (now < start)
        return 0;
    return now < start + kLessonMinutes * 60 ? 1 : 2;
}

void DemoCourses::load(const std::filesystem::path& dataDir, core::Seconds start)
{
    std::map<std::string, Course> courses;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(dataDir, error)) {
        const std::string name = file.path().filename().string();
        if (!name.starts_with("detail-") || !name.ends_with(".json"))
            continue;
        const std::string id = name.substr(7, name.size() - 12);
        core::Json data = core::asDict(core::at(readJson(file.path()), "data"));
        if (!plainId(id) || data.empty())
            continue;
        Course course;
        const int clock = clockMinutes(core::asText(core::at(data, "clock")), start);
        core::Seconds first = 0, last = 0;
        std::set<std::string> listed;
        eachLesson(data, [&](core::Json& lesson, bool firstTab) {
            const core::Seconds at = placed(start, int(core::asInt(core::at(lesson, "day"))), clock);
            lesson.erase("day");
            lesson["startTime"] = at * 1000;
            lesson["updateTime"] = at * 1000;
            // The time text tells the schedule's span, not that of older recordings in later tabs.
            if (firstTab) {
                first = first == 0 ? at : std::min(first, at);
                last = std::max(last, at);
            }
            if (firstTab && listed.insert(lessonKey(lesson)).second)
                course.lessons.push_back({core::asText(core::at(lesson, "lessonId")), core::asText(core::at(lesson, "subLessonId")),
                                          core::asText(core::at(lesson, "lessonTitle")), at});
        });
        std::string time = core::asText(core::at(data, "courseTime"));
        replaceAll(time, "{from}", dayText(first));
        replaceAll(time, "{to}", dayText(last));
        replaceAll(time, "{clock}", clockText(clock));
        replaceAll(time, "{count}", std::to_string(course.lessons.size()));
        data["courseTime"] = time;
        data["registrationDeadline"] = placed(start, int(core::asInt(core::at(data, "deadlineDay"))), 23 * 60 + 59) * 1000;
        data.erase("deadlineDay");
        data.erase("clock");
        course.data = std::move(data);
        courses[id] = std::move(course);
    }

    core::Json index = readJson(dataDir / "index.json");
    core::Json zones = readJson(dataDir / "categories.json");
    // A course only a zone lists gets a record made from its card.
    for (const auto& [zoneId, zone] : core::asDict(zones).items())
        for (const auto& listed : core::asArray(core::at(zone, "courses"))) {
            const std::string id = core::asText(core::at(listed, "courseId"));
            if (!plainId(id) || courses.count(id) || core::asText(core::at(listed, "courseTitle")).empty())
                continue;
            const std::string title = core::asText(core::at(listed, "courseTitle"));
            const std::string price = core::asText(core::at(listed, "courseSalePrice"));
            Course course;
            course.data = {{"categoryId", zoneId},
                           {"categoryName", core::asText(core::at(zone, "name"))},
                           {"courseImgUrl", "http://course.example.test/demo/images/cover-" + id + ".png"},
                           {"courseAppImage", core::asText(core::at(listed, "courseAppImage"))},
                           {"courseIntroduction", "<h2>课程简介</h2><p>《" + htmlEscaped(title) + "》正在招生，报名后即可参加直播、观看回放。</p>"},
                           {"courseIntroductionUrl", ""},
                           {"courseOriginalPrice", price},
                           {"coursePeriod", 20},
                           {"courseSalePrice", price},
                           {"courseTime", core::asText(core::at(listed, "courseTime"))},
                           {"courseTitle", title},
                           {"coursestatus", 1},
                           {"expireDate", "报名后一年内有效"},
                           {"registrationDeadline", placed(start, 60, 23 * 60 + 59) * 1000},
                           {"teacherList", core::Json::array()},
                           {"userNum", core::asText(core::at(listed, "userNum"))},
                           {"schedule", core::Json::array()}};
            courses[id] = std::move(course);
        }

    std::lock_guard lock(m_mutex);
    m_courses = std::move(courses);
    m_index = core::asDict(core::at(index, "data"));
    m_zones = core::asDict(zones);
}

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
    const core::Json orders = m_orders.orders();
    return std::any_of(orders.begin(), orders.end(), [&](const core::Json& order) {
        return core::asInt(core::at(order, "itemType")) == kCourseOrder && core::asText(core::at(order, "itemId")) == courseId &&
               core::asInt(core::at(order, "status")) == kPaid;
    });
}

core::Json DemoCourses::detail(const std::string& courseId) const
{
    const bool owned = bought(courseId);
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    const Course* course = find(courseId);
    if (!course)
        return nullptr;
    core::Json data = course->data;
    eachLesson(data, [&](core::Json& lesson, bool) {
        lesson["status"] = lessonStatus(core::asDouble(core::at(lesson, "startTime")) / 1000, now);
        core::Json& record = lesson["recordInfo"];
        if (record.is_null()) {
            lesson.erase("recordInfo");
            return;
        }
        if (auto served = m_served.find(core::asText(core::at(record, "name"))); served != m_served.end())
            record.update(served->second);
    });
    data["isBuy"] = owned ? 1 : 0;
    data["userNum"] = std::to_string(core::asInt64(core::at(data, "userNum")) + (owned ? 1 : 0));
    return data;
}

core::Json DemoCourses::card(const Course& course, const core::Json& listed) const
{
    const core::Json& data = course.data;
    const std::string id = core::asText(core::at(listed, "courseId"));
    const bool owned = bought(id);
    core::Json card = listed;
    card["courseId"] = id;
    card["isBuy"] = owned ? 1 : 0;
    for (const char* key : {"courseAppImage", "courseSalePrice", "courseTime", "courseTitle"})
        card[key] = core::asText(core::at(data, key));
    card["userNum"] = core::asInt64(core::at(data, "userNum")) + (owned ? 1 : 0);
    return card;
}

core::Json DemoCourses::catalogue() const
{
    std::lock_guard lock(m_mutex);
    core::Json data = m_index;
    core::Json cards = core::Json::array();
    for (const auto& listed : core::asArray(core::at(m_index, "courseInfoList")))
        if (const Course* course = find(core::asText(core::at(listed, "courseId"))))
            cards.push_back(card(*course, listed));
    data["courseInfoList"] = std::move(cards);
    return data;
}

core::Json DemoCourses::zone(const std::string& zoneId) const
{
    std::lock_guard lock(m_mutex);
    core::Json cards = core::Json::array();
    for (const auto& listed : core::asArray(core::at(core::at(m_zones, zoneId), "courses")))
        if (const Course* course = find(core::asText(core::at(listed, "courseId"))))
            cards.push_back(card(*course, listed));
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
    std::vector<std::string> owned;
    for (const auto& order : m_orders.orders()) {
        const std::string id = core::asText(core::at(order, "itemId"));
        if (core::asInt(core::at(order, "itemType")) == kCourseOrder && core::asInt(core::at(order, "status")) == kPaid &&
            std::find(owned.begin(), owned.end(), id) == owned.end())
            owned.push_back(id);
    }
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    core::Json started = core::Json::array(), unstarted = core::Json::array(), ended = core::Json::array();
    for (const auto& id : owned) {
        const Course* course = find(id);
        if (!course)
            continue;
        core::Json item = myCourse(id, *course, now);
        if (core::asInt(core::at(course->data, "coursestatus")) == 4)
            ended.push_back(std::move(item));
        else if (course->lessons.empty() || course->lessons.front().start <= now)
            started.push_back(std::move(item));
        else
            unstarted.push_back(std::move(item));
    }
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
            if (found.found || lessonKey(lesson) != lessonKeyText)
                return;
            found.found = true;
            found.teaching = lessonStatus(core::asDouble(core::at(lesson, "startTime")) / 1000, now) == 1;
            found.title = core::asText(core::at(lesson, "lessonTitle")) + (found.teaching ? " · 直播" : " · 回放");
        });
    return found;
}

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

core::Seconds DemoCourses::lessonStart(const std::string& courseId, const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    if (const Course* course = find(courseId))
        for (const auto& lesson : course->lessons)
            if (lesson.lessonId + "-" + lesson.subLessonId == key)
                return lesson.start;
    return 0;
}

std::vector<DemoCourses::Recording> DemoCourses::recordings() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Recording> all;
    for (const auto& [id, course] : m_courses)
        eachLesson(course.data, [&](const core::Json& lesson, bool) {
            Recording r{core::asText(core::at(lesson, "videoUrl")), core::asText(core::at(core::at(lesson, "recordInfo"), "name"))};
            const bool known = std::any_of(all.begin(), all.end(), [&](const Recording& o) {
                return o.videoUrl == r.videoUrl && o.recordName == r.recordName;
            });
            if ((!r.videoUrl.empty() || !r.recordName.empty()) && !known)
                all.push_back(std::move(r));
        });
    return all;
}

void DemoCourses::setServedRecords(std::map<std::string, core::Json> records)
{
    std::lock_guard lock(m_mutex);
    m_served = std::move(records);
}

std::string DemoCourses::nextLessonText(const std::string& courseId) const
{
    const core::Seconds now = core::now();
    std::lock_guard lock(m_mutex);
    if (const Course* course = find(courseId))
        for (const auto& lesson : course->lessons)
            if (lesson.start > now) {
                const tm local = localTm(lesson.start);
                return dayText(lesson.start) + " " + clockText(local.tm_hour * 60 + local.tm_min);
            }
    return {};
}

std::string DemoCourses::expand(std::string text) const
{
    static const std::string kNext = "{next:";
    for (size_t at = text.find(kNext); at != std::string::npos; at = text.find(kNext, at)) {
        const size_t end = text.find('}', at);
        if (end == std::string::npos)
            break;
        const std::string value = nextLessonText(text.substr(at + kNext.size(), end - at - kNext.size()));
        text.replace(at, end + 1 - at, value);
        at += value.size();
    }
    return text;
}

core::Seconds DemoCourses::localTime(core::Seconds start, int day, const std::string& clock)
{
    return placed(start, day, clockMinutes(clock, start));
}

std::string DemoCourses::coursePage(const std::string& courseId) const
{
    const core::Json data = detail(courseId);
    if (!data.is_object())
        return {};
    auto text = [&](const char* key) { return htmlEscaped(core::asText(core::at(data, key))); };
    std::string teachers;
    for (const auto& teacher : core::asArray(core::at(data, "teacherList")))
        teachers += "<li><b>" + htmlEscaped(core::asText(core::at(teacher, "name"))) + "</b> " +
                    htmlEscaped(core::asText(core::at(teacher, "description"))) + "</li>";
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

std::vector<std::string> DemoCourses::courseIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> ids;
    for (const auto& [id, course] : m_courses)
        ids.push_back(id);
    return ids;
}

} // namespace lmdemo
