#pragma once

// Shared Pango state for measuring and drawing. Internal to platform/ui.

#include <mutex>

#include <pango/pangocairo.h>

namespace ui::text {

// One Pango font map and context serve every thread: a map holds the fonts (the font files
// mapped, their tables read), the largest thing text keeps, and a map per thread kept a set per
// thread. Pango's maps are not thread-safe, and what is made from one (layouts, fonts, metrics)
// reaches into it when it is laid out, drawn or let go, so all such work holds this lock.
//   const text::PangoLock pango;
//   PangoLayout* layout = pango_layout_new(pango.context());
// Any thread; re-entrant on one thread. Held for Pango's calls only, never across a call out
// (a delegate, pictures drawn), so no other lock is taken under it.
class PangoLock {
public:
    PangoLock();
    PangoLock(const PangoLock&) = delete;
    PangoLock& operator=(const PangoLock&) = delete;

    // Set up for scale-independent layout: metrics are not hinted, so a text measures the same
    // at any scale.
    PangoContext* context() const;
    PangoFontMap* fontMap() const;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// The family every system font resolves to.
const char* systemFamily();

} // namespace ui::text
