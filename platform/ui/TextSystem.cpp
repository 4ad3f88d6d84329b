#include "platform/ui/TextSystem.h"

namespace ui::text {

namespace {

std::recursive_mutex& pangoMutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

// Made once and kept for the process: not Pango's default map, which is one per thread and goes
// with its thread.
PangoContext* sharedContext()
{
    static PangoContext* const ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* made = pango_font_map_create_context(map);
        g_object_unref(map); // the context holds it
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(made, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_round_glyph_positions(made, FALSE);
        // Han characters take their Simplified Chinese forms.
        pango_context_set_language(made, pango_language_from_string("zh-cn"));
        return made;
    }();
    return ctx;
}

} // namespace

PangoLock::PangoLock() : m_lock(pangoMutex()) {}

PangoContext* PangoLock::context() const
{
    return sharedContext();
}

PangoFontMap* PangoLock::fontMap() const
{
    return pango_context_get_font_map(sharedContext());
}

const char* systemFamily()
{
    return "Noto Sans CJK SC";
}

} // namespace ui::text

// Fontconfig keeps its font cache for the life of the process and never frees it; the leak
// checker of sanitizer builds is told so here, where every program that draws text links.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
