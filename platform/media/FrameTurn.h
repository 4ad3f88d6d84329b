#pragma once
#include <memory>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace media::detail {

// Turns decoded pictures by quarter turns before they are scaled, for a view drawn turned (full
// screen): turning the small source costs less than turning the large scaled picture, and the
// picture then lands on the screen row by row. Planar 8-bit formats whose chroma is subsampled
// alike both ways (4:2:0, 4:4:4) are turned; others are left to the drawing. The turn is
// libavfilter's (its transpose and flips run vectorised, several times faster than a plain
// loop), opened at the first turn, through a graph kept while the format, size and turn hold, on
// the caller's thread alone. One thread at a time.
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
        void operator()(AVFilterGraph* graph) const;
    };
    // What the graph was made for; a graph that could not be made stays null for it, so a
    // failure costs once, not every frame.
    struct Shape {
        int format = -1, width = 0, height = 0, quarterTurns = 0;
        bool operator==(const Shape&) const = default;
    };
    bool makeGraph(const Shape& shape);
    void dropGraph();

    Shape m_shape;
    std::unique_ptr<AVFilterGraph, Free> m_graph;
    AVFilterContext* m_source = nullptr; // owned by m_graph
    AVFilterContext* m_sink = nullptr;   // owned by m_graph
    std::unique_ptr<AVFrame, Free> m_in;
    std::unique_ptr<AVFrame, Free> m_turned;
};

} // namespace media::detail
