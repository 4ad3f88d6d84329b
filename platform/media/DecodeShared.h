#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
extern "C" {
#include <libavutil/frame.h>
}

namespace media::detail {

constexpr int kMaxDimension = 8192; // larger pictures are refused, not allocated

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct Picture {
    FramePtr frame;
    double pts = 0;
    double duration = 0;
    uint64_t serial = 0;
};

// What the engine and its worker share, under mutex.
struct DecodeShared {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> abort{false};

    // Asked by the engine.
    bool seekRequested = false;
    double seekTarget = 0;
    uint64_t serial = 0;
    double clock = 0; // the engine's position, for pacing sound without pictures

    // Told by the worker.
    bool opened = false;
    bool hasVideo = false;
    double duration = 0;
    std::deque<Picture> pictures;
    double audioDecodedTo = 0;
    double demuxedTo = 0;
    bool ended = false;
    uint64_t endedSerial = 0;
    std::string error;
};

} // namespace media::detail
