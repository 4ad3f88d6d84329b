#pragma once
#include <map>
#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace media {

// Codes a player's observers compare against: 1 playing and 3 interrupted are the ones the
// client reads.
enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3 };

// Load state bits.
namespace LoadState {
inline constexpr int Unknown = 0;
inline constexpr int Playable = 1 << 0;
inline constexpr int PlaythroughOK = 1 << 1;
inline constexpr int Stalled = 1 << 2;
} // namespace LoadState

// How the picture sits in the video view; AspectFit is the one the screens use.
enum class ScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };

// A picture made for the screen, turned clockwise by quarterTurns from the way its source
// stands: made so for a view drawn turned (full screen), which then copies it row by row.
struct Picture {
    std::shared_ptr<ui::Image> image;
    int quarterTurns = 0;
};

enum class FinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

// Names of the notifications a player posts, with the player as sender. The finish carries
// "reason" (FinishReason as a number) and, for an error, "error" (its text).
inline constexpr const char* kPreparedToPlayDidChangeNotification = "MediaPlaybackIsPreparedToPlayDidChangeNotification";
inline constexpr const char* kLoadStateDidChangeNotification = "MediaPlayerLoadStateDidChangeNotification";
inline constexpr const char* kPlaybackStateDidChangeNotification = "MediaPlayerPlaybackStateDidChangeNotification";
inline constexpr const char* kPlaybackDidFinishNotification = "MediaPlayerPlaybackDidFinishNotification";

// Options of one player: FFmpeg format options handed to the demuxer and its protocol
// ("headers", "user_agent", time-outs). Unknown keys are ignored by FFmpeg.
struct Options {
    static Options defaults();
    void setFormatOption(const std::string& key, const std::string& value);
    std::map<std::string, std::string> format;
};

} // namespace media
