// Makes the demo platform's lesson videos at build time: make-lessons OUTPUT_FOLDER DATA_FOLDER
// The download lessons, the live class's stream (and that stream looped for a whole lesson),
// and a recording of every lesson the course records hold, each with its title drawn
// in. A video already made with the same title and length is kept.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "demo/DemoCourses.h"
#include "demo/DemoLessons.h"
#include "demo/DemoRecords.h"
#include "demo/LessonVideo.h"
#include "platform/core/File.h"

namespace {

struct Video {
    std::string name, title;
    int seconds = 0;
};

bool safeName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 && name.find("..") == std::string::npos &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") == std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make-lessons OUTPUT_FOLDER DATA_FOLDER\n", stderr);
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<Video> videos;
    for (const auto& lesson : lmdemo::demoLessons())
        videos.push_back({lesson.name, lesson.title, lesson.seconds});
    videos.push_back({lmdemo::kDemoLiveStream.name, lmdemo::kDemoLiveStream.title, lmdemo::kDemoLiveStream.seconds});
    for (const auto& lesson : lmdemo::recordedLessons(lmdemo::courseRecords(argv[2])))
        videos.push_back({lesson.file(), lesson.courseTitle + "\n" + lesson.place + " " + lesson.lessonTitle,
                          lmdemo::kRecordingSeconds});
    for (const auto& video : videos) {
        if (!safeName(video.name)) {
            std::fprintf(stderr, "make-lessons: not a plain file name: %s\n", video.name.c_str());
            return 1;
        }
        // What the video shows, kept beside it so an unchanged one is not encoded again.
        const auto made = folder / (video.name + ".title");
        const std::string stamp = video.title + "\n" + std::to_string(video.seconds);
        if (std::filesystem::exists(folder / video.name, ec) && core::File::read(made).value_or("") == stamp)
            continue;
        std::string error;
        if (!lmdemo::writeLessonVideo(folder / video.name, video.title, video.seconds, &error)) {
            std::fprintf(stderr, "make-lessons: %s: %s\n", video.name.c_str(), error.c_str());
            return 1;
        }
        if (!core::File::writeAtomically(made, stamp, 0644)) {
            std::fprintf(stderr, "make-lessons: cannot write %s\n", made.c_str());
            return 1;
        }
    }
    // The class's stream runs as long as a lesson is taught: the stream file, over and over.
    const int passes = (lmdemo::DemoCourses::kLessonMinutes * 60 + lmdemo::kDemoLiveStream.seconds - 1) / lmdemo::kDemoLiveStream.seconds;
    const auto looped = folder / lmdemo::kDemoLiveLoop;
    const auto loopMade = folder / (std::string(lmdemo::kDemoLiveLoop) + ".title");
    const std::string loopStamp = std::string(lmdemo::kDemoLiveStream.name) + " x" + std::to_string(passes) + "\n" +
                                  core::File::read(folder / (std::string(lmdemo::kDemoLiveStream.name) + ".title")).value_or("");
    if (!std::filesystem::exists(looped, ec) || core::File::read(loopMade).value_or("") != loopStamp) {
        std::string error;
        if (!lmdemo::writeLoopedVideo(folder / lmdemo::kDemoLiveStream.name, looped, passes, &error)) {
            std::fprintf(stderr, "make-lessons: %s: %s\n", lmdemo::kDemoLiveLoop, error.c_str());
            std::filesystem::remove(looped, ec);
            return 1;
        }
        if (!core::File::writeAtomically(loopMade, loopStamp, 0644)) {
            std::fprintf(stderr, "make-lessons: cannot write %s\n", loopMade.c_str());
            return 1;
        }
    }
    return 0;
}
