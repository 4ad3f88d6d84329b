#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Json.h"

namespace lmdemo {

// The demo's course records as the data folder holds them, before their times are placed: the
// "detail-<id>.json" records, and a record made for every course only a zone lists
// ("categories.json": its card, teachers, lesson titles, first lesson day and days between
// lessons). Both get their teachers from "teachers.json" by id, a play address and a recording of
// their own for every lesson, and hours that follow from their lessons. The program that makes
// the recordings at build time and the demo platform read them alike.
//   auto records = lmdemo::courseRecords(dir);   // id -> the "data" of a detail, times relative
std::map<std::string, core::Json> courseRecords(const std::filesystem::path& dataDir);

// A JSON file of the data folder, null when it is missing or malformed.
core::Json readDataFile(const std::filesystem::path& file);

// The teachers of "teachers.json" by id.
std::map<std::string, core::Json> teacherRecords(const std::filesystem::path& dataDir);

// A lesson with a recording of its own.
struct RecordedLesson {
    std::string courseId, lessonId, subLessonId, courseTitle, lessonTitle;
    // Its place: "第3讲" in the course's schedule, or the chapter of a recording outside it ("备考讲座").
    std::string place;
    // The recording's file name, which the play address names too.
    std::string file() const { return "replay-" + lessonId + "-" + subLessonId + ".mp4"; }
};
// Every lesson of the records once, in course order.
std::vector<RecordedLesson> recordedLessons(const std::map<std::string, core::Json>& records);

// A lesson's id as its course detail composes it for the live host and the downloaded lesson's
// replay: the lesson and sub-lesson ids joined by a hyphen, the sub-lesson id once more for a
// lesson with a schedule id other than "0". Download records and chat histories name a lesson so.
std::string composedLessonId(const core::Json& lesson);

// Who gives a lesson of a course with those teachers: its own teacher, or the course's first.
core::Json lessonTeacher(const core::Json& teacherList, const core::Json& lesson);
// A teacher as a class names them: "赵明老师", "佐藤老师".
std::string teacherName(const core::Json& teacher);

// The play address of a lesson's recording on the live host.
std::string recordingUrl(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId);
// Hours a course of that many lessons takes (each lesson an hour and a half, rounded up).
int courseHours(size_t lessons);

// A lesson's length in seconds in the recordings made at build time.
inline constexpr int kRecordingSeconds = 5;

} // namespace lmdemo
