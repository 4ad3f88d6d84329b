#pragma once

#include <span>

namespace lmdemo {

// The lesson videos the demo platform serves for download, made at build time.
struct DemoLesson {
    const char* name; // the record name and the file name
    const char* title;
    int seconds;
};

inline std::span<const DemoLesson> demoLessons()
{
    static constexpr DemoLesson lessons[] = {
        {"lesson-101.mp4", "课程回放 · 片段一", 6},
        {"lesson-102.mp4", "课程回放 · 片段二", 8},
        {"lesson-103.mp4", "课程回放 · 片段三", 10},
    };
    return lessons;
}

// The stream of the demo's live class: a longer video the live host plays as its live lesson.
inline constexpr DemoLesson kDemoLiveStream{"live-class.mp4", "直播课堂 · 考研英语阅读", 600};
// What the class plays: the stream over and over for as long as a lesson is taught, made from it
// at build time.
inline constexpr const char* kDemoLiveLoop = "live-class-lesson.mp4";

} // namespace lmdemo
