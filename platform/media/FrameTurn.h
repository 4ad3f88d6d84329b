#pragma once
#include <memory>

struct AVFrame;

namespace media::detail {

// Turns decoded pictures by quarter turns before they are scaled, for a view drawn turned (full
// screen): turning the small source costs less than turning the large scaled picture, and the
// picture then lands on the screen row by row. Planar 8-bit formats whose chroma is subsampled
// alike both ways (4:2:0, 4:4:4) are turned; others are left to the drawing. Keeps one frame
// for its turns, reused while the size and format hold. One thread at a time.
class FrameTurn {
public:
    FrameTurn();
    ~FrameTurn();

    static bool canTurn(const AVFrame& frame);
    // The picture turned clockwise by quarterTurns (1 to 3), or null where it cannot be.
    // Valid until the next call.
    const AVFrame* turn(const AVFrame& frame, int quarterTurns);

private:
    struct Free {
        void operator()(AVFrame* frame) const;
    };
    std::unique_ptr<AVFrame, Free> m_turned;
};

} // namespace media::detail
