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
        {"lesson-101.mp4", "第1课 发音基础", 6},
        {"lesson-102.mp4", "第2课 日常对话", 8},
        {"lesson-103.mp4", "第3课 听力训练", 10},
    };
    return lessons;
}

} // namespace lmdemo
