#include "platform/ui/TextSystem.h"

namespace ui::text {

namespace {
struct ContextHolder {
    PangoContext* ctx = nullptr;
    ContextHolder()
    {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        ctx = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        // Han characters take their Simplified Chinese forms.
        pango_context_set_language(ctx, pango_language_from_string("zh-cn"));
    }
    ~ContextHolder() { g_object_unref(ctx); }
};
} // namespace

PangoContext* context()
{
    thread_local ContextHolder holder;
    return holder.ctx;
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
