// Makes the demo platform's lesson videos at build time: make-lessons OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "demo/DemoLessons.h"
#include "demo/LessonVideo.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make-lessons OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<lmdemo::DemoLesson> videos(lmdemo::demoLessons().begin(), lmdemo::demoLessons().end());
    videos.push_back(lmdemo::kDemoLiveStream);
    for (const auto& lesson : videos) {
        std::string error;
        if (!lmdemo::writeLessonVideo(folder / lesson.name, lesson.title, lesson.seconds, &error)) {
            std::fprintf(stderr, "make-lessons: %s: %s\n", lesson.name, error.c_str());
            return 1;
        }
    }
    return 0;
}
