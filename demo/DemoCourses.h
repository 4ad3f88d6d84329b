#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Json.h"

namespace lmdemo {

class DemoOrders;

// The demo's one set of course records, from which every course reply is made: the catalogue
// cards and zones, the details, the learner's courses, the live host's lessons and the recordings.
// A course is the learner's exactly while a paid order for it (or for a package holding it) stands
// in the orders, so a sign-up, a payment or a cancellation shows on every screen at once; a reply
// shows it as bought only to a request made signed in.
//
// Records are the "detail-<id>.json" files of the data folder (a course detail's "data" with
// times given relative to the day the demo starts: a lesson's "day" offset, the course's "clock"
// as "HH:MM" in the device's time zone (DemoClock.h) or "now" for the class being taught now, "deadlineDay"
// for the end of sign-up, and "{from}", "{to}", "{clock}" and "{count}" in "courseTime"). Courses
// that only a zone lists get a plain record made from their card.
//   DemoCourses courses(orders);  courses.load(dir, core::now());
//   courses.detail("1025")   // the "data" of detail.json as it stands now
// Thread-safe: the server's threads and the program may call it at once.
class DemoCourses {
public:
    // How long a lesson is taught, in minutes.
    static constexpr int kLessonMinutes = 90;

    explicit DemoCourses(const DemoOrders& orders) : m_orders(orders) {}

    // Places every lesson around the local day of `start`, the world's origin, but the lessons
    // of a course taught "now" from its class of day 0 on around `launch` (the moment the demo
    // starts, `start` when 0): a world kept from an earlier run has that class live again.
    void load(const std::filesystem::path& dataDir, core::Seconds start, core::Seconds launch = 0);

    bool exists(const std::string& courseId) const;
    // Whether the learner owns the course, whoever asks.
    bool bought(const std::string& courseId) const;
    // The "data" of a course detail reply, null for an unknown course; bought only when signedIn.
    core::Json detail(const std::string& courseId, bool signedIn) const;
    // The "data" of the discover reply: index.json's banners and topics and its course cards.
    core::Json catalogue(bool signedIn) const;
    // The course cards of a zone ("categories.json"), all pages.
    core::Json zone(const std::string& zoneId, bool signedIn) const;
    // The "data" of "mycourse.json": started and not started courses and the number of expired
    // ones, or with `expired` the expired courses.
    core::Json myCourses(bool expired) const;

    // A lesson of the live host, "<lessonId>-<subLessonId>" of a course.
    struct LiveLesson {
        bool found = false;
        bool teaching = false;
        std::string title;
        std::string recording; // the play address of its recording
    };
    LiveLesson liveLesson(const std::string& courseId, const std::string& lessonKey) const;
    // The chat history of a lesson's recording: the teacher opens and closes the lesson by its
    // title, learners answer, timed from the lesson's start; empty for an unknown lesson. The
    // lesson is named as its detail composes its id (composedLessonId), or by its bare lesson id.
    core::Json recordedChat(const std::string& courseId, const std::string& lessonId) const;
    // The course and lesson key of a lesson taught now ("" when none).
    std::pair<std::string, std::string> teachingNow() const;
    // When the course's first scheduled lesson starts (seconds), 0 for an unknown course.
    core::Seconds courseStart(const std::string& courseId) const;
    // The title of the course's first scheduled lesson ("" for an unknown course).
    std::string firstLessonTitle(const std::string& courseId) const;
    // When a lesson starts (seconds), 0 for an unknown one.
    core::Seconds lessonStart(const std::string& courseId, const std::string& lessonKey) const;

    // Every lesson's recording: its play address ("videoUrl"), its download record's name ("" for
    // none) and the file made for it at build time.
    struct Recording {
        std::string videoUrl;
        std::string recordName;
        std::string file;
    };
    std::vector<Recording> recordings() const;
    // Gives each record name the address, size and digest of the file served for it.
    void setServedRecords(std::map<std::string, core::Json> records);

    // "M月d日 HH:mm" of the course's next lesson not yet begun ("" when none).
    std::string nextLessonText(const std::string& courseId) const;
    // A message's text with its placeholders filled in one pass: "{next:<courseId>}" (that course's
    // nextLessonText()), "{first:<courseId>}" (the title of its first lesson) and those `more` names
    // ("{balance}" for more["balance"]); others stay as they are.
    std::string expand(const std::string& text, const std::map<std::string, std::string>& more = {}) const;
    // A page of the demo's site with whatever it says of courses, lessons and dates filled from the
    // records as they stand now (DemoPages.cpp), in one pass, so it cannot tell another story than
    // the screens: "{title:<id>}", "{course:<id>}" (the title linking to the detail),
    // "{next:<id>}" and "{nextLesson:<id>}" (the next class not begun, its title), "{classes}"
    // (list items of the class live now and the next class of each course the discover page
    // lists, in order of time), "{free}" (list items of every free course with classes to come)
    // and "{zone:<id>}" (the zone's name as a heading over its first courses).
    std::string page(const std::string& text) const;
    // The local time `day` days after the day of `start` at "HH:MM" ("now": the half hour `start` is in).
    static core::Seconds localTime(core::Seconds start, int day, const std::string& clock);
    // A web page of the course for the course site's "/course/detail/<id>".
    std::string coursePage(const std::string& courseId, bool signedIn) const;
    // The course site's page of a teacher ("/teacher/<id>"): picture, name, text and the courses
    // they teach, each linked to its detail's route; "" for an unknown teacher.
    std::string teacherPage(const std::string& teacherId) const;
    // The ids of every course the records hold.
    std::vector<std::string> courseIds() const;

private:
    struct Lesson {
        std::string lessonId, subLessonId, title;
        core::Seconds start = 0;
        std::string teacher; // who gives it, as the class names them ("赵明老师")
    };
    struct Course {
        core::Json data; // the record with its times placed
        std::vector<Lesson> lessons; // of the first schedule tab, in order
        core::Json card;             // what the catalogue lists of it
    };

    const Course* find(const std::string& courseId) const;
    // The course's lessons live now or still to come, in order; the lock held.
    static std::vector<Lesson> comingLessons(const Course& course, core::Seconds now);
    // The course's next lesson not yet begun, null when none; the lock held.
    static const Lesson* nextLesson(const Course* course, core::Seconds now);
    core::Json card(const Course& course, const core::Json& listed, bool signedIn) const;
    core::Json myCourse(const std::string& id, const Course& course, core::Seconds now) const;
    static int lessonStatus(core::Seconds start, core::Seconds now);

    const DemoOrders& m_orders;
    mutable std::mutex m_mutex;
    std::map<std::string, Course> m_courses;
    core::Json m_index = core::Json::object();
    core::Json m_zones = core::Json::object();
    std::map<std::string, core::Json> m_served;
    std::map<std::string, core::Json> m_teachers;
};

} // namespace lmdemo
