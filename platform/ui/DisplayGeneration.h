#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

// A count of the changes that may alter what a window shows (a view's geometry, look, content
// or place in the tree, a layer's look, a window coming or going), where they are, and whether
// the last drawing showed a layer animation in motion. A display draws a frame only when the
// count moved since its last one or something moves, and only the damaged part of the screen
// when every change since stayed inside a view redrawing its own content; so a screen where
// nothing changes costs no frames, and a video picture costs its own rectangle.
//   const uint64_t seen = DisplayGeneration::current();
//   ...  if (DisplayGeneration::current() != seen) redraw(DisplayGeneration::takeDamage());
// changed() from any thread (a layer's contents may be set off the main thread); the rest on the
// main thread.
class DisplayGeneration {
public:
    static uint64_t current() { return s_count.load(std::memory_order_relaxed); }
    // Anything anywhere may look different.
    static void changed()
    {
        s_everything.store(true, std::memory_order_relaxed);
        s_count.fetch_add(1, std::memory_order_relaxed);
    }
    // A frame is due, though nothing drawn has changed yet (a layout pass that will mark its own).
    static void touched() { s_count.fetch_add(1, std::memory_order_relaxed); }
    // Only the view's own content changed: its rectangle on the screen (defined with View).
    static void changedWithin(const View& view);
    // What changed since the last call, in screen points: empty for everything.
    static std::optional<Rect> takeDamage()
    {
        const bool everything = s_everything.exchange(false, std::memory_order_relaxed);
        const std::optional<Rect> damage = s_damage;
        s_damage.reset();
        if (everything)
            return std::nullopt;
        return damage ? damage : Rect{};
    }

    // Drawing met a layer animation that is still running: the next frame differs.
    static void drewMovingLayer() { s_moving.store(true, std::memory_order_relaxed); }
    static bool takeMovingLayer() { return s_moving.exchange(false, std::memory_order_relaxed); }

private:
    static inline std::atomic<uint64_t> s_count{0};
    static inline std::atomic<bool> s_everything{true};
    static inline std::optional<Rect> s_damage; // main thread only
    static inline std::atomic<bool> s_moving{false};
};

} // namespace ui
