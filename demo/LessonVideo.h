#pragma once

#include <filesystem>
#include <string>

namespace lmdemo {

// Encodes a short lesson video, H.264 and AAC in MP4: a title card with the lesson's name, a bar
// that crosses it as time passes and a quiet tone, so the player and the downloads of the demo
// have a real file to work on. Made with the FFmpeg libraries; nothing is fetched.
//   lmdemo::writeLessonVideo("/tmp/lesson-1.mp4", "第1课 发音基础", 6);
// Any thread. Answers false, with the reason in error, when the file cannot be made.
bool writeLessonVideo(const std::filesystem::path& file, const std::string& title, int seconds, std::string* error = nullptr);

// Writes `passes` copies of a video one after the other into one MP4, as one stream running on
// (no picture encoded again, so it is made in a moment). Answers false, with the reason in error,
// when it cannot be made.
bool writeLoopedVideo(const std::filesystem::path& source, const std::filesystem::path& file, int passes, std::string* error = nullptr);

} // namespace lmdemo
