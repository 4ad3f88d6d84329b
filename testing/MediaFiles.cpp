/*
 * Builds one ffmpeg command line from a VideoSpec and runs it through the shell, or cuts a file
 * down to a share of its bytes, so tests get small whole or truncated media on demand.
 */
#include "testing/MediaFiles.h"

#include <cstdlib>
#include <sstream>

namespace lmtest {

namespace {

// Wraps s in single quotes for the shell; an embedded quote becomes '\'' (close, escaped quote,
// reopen), so a path like it's.mp4 stays one argument.
std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

bool makeVideo(const std::filesystem::path& path, const VideoSpec& spec)
{
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i " << (spec.still ? "color=c=0x3366cc:size=" : "testsrc2=size=") << spec.width << "x" << spec.height
        << ":rate=" << spec.fps << ":duration=" << spec.seconds;
    if (spec.audio)
        cmd << " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" << spec.seconds;
    cmd << " -c:v " << spec.codec << " -pix_fmt yuv420p";
    if (spec.codec == "libx264")
        cmd << " -preset veryfast";
    if (spec.audio)
        cmd << " -c:a aac -b:a 64k";
    if (spec.faststart)
        cmd << " -movflags +faststart";
    cmd << " " << quoted(path.string());
    // Success needs both a zero exit status and the output file on disk.
    return std::system(cmd.str().c_str()) == 0 && std::filesystem::exists(path);
}

void truncateFile(const std::filesystem::path& path, double fraction)
{
    auto size = std::filesystem::file_size(path);
    // Example: fraction 0.5 of a 1001-byte file keeps 500 bytes, since the product is truncated
    // toward zero.
    std::filesystem::resize_file(path, uintmax_t(double(size) * fraction));
}

} // namespace lmtest
