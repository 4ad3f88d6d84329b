#pragma once

// Shared Pango state for measuring and drawing. Internal to platform/ui.

#include <pango/pangocairo.h>

namespace ui::text {

// One Pango context per thread (Pango objects are not shared across threads), set up for
// scale-independent layout: metrics are not hinted, so a text measures the same at any scale.
PangoContext* context();

// The family every system font resolves to.
const char* systemFamily();

} // namespace ui::text
