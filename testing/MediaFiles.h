#pragma once
#include <filesystem>
#include <string>

namespace lmtest {

// Small media files made on the spot with the ffmpeg command (a test pattern and a tone), so no
// test depends on a downloaded file. Answers false when ffmpeg fails.
struct VideoSpec {
    double seconds = 3;
    int width = 160;
    int height = 120;
    int fps = 10;
    bool audio = true;
    bool faststart = true; // the index first, so a file cut short still opens
    std::string codec = "libx264";
    bool still = false; // one flat picture throughout, as a slide
};
bool makeVideo(const std::filesystem::path& path, const VideoSpec& spec = {});

// Keeps the first fraction of a file's bytes.
void truncateFile(const std::filesystem::path& path, double fraction);

} // namespace lmtest
