#pragma once

// The drawing stack's own limit for a screen of rows: the same rows drawn with cairo and Pango
// directly, with no views, layout or caching of ours, so a figure of ours can be read as a ratio
// to it and holds from one machine to another. Same fonts and font options, sizes, scale and
// bitmap as the screen the benchmarks draw through our stack.

#include <pango/pangocairo.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/ProcessStats.h"

namespace lmbench {

// Processor time of this thread, in microseconds: the figure of one core, whatever else runs.
inline double threadMicros() { return threadCpuSeconds() * 1e6; }

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct BareRow {
    std::string title, detail;
};

class BareRows {
public:
    // width and height in points; every row has the same height.
    BareRows(double width, double height, const char* family, std::vector<BareRow> rows)
        : m_width(width), m_height(height), m_rows(std::move(rows))
    {
        // As the stack sets up its text: unhinted metrics, grey antialiasing, unrounded glyphs.
        m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(m_context, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_round_glyph_positions(m_context, FALSE);
        pango_context_set_language(m_context, pango_language_from_string("zh-cn"));
        for (auto [desc, size] : {std::pair{&m_titleFont, 14}, std::pair{&m_detailFont, 12}}) {
            *desc = pango_font_description_new();
            pango_font_description_set_family(*desc, family);
            pango_font_description_set_absolute_size(*desc, size * PANGO_SCALE);
        }
        for (const BareRow& row : m_rows) {
            m_layouts.push_back(layout(m_titleFont, row.title));
            m_layouts.push_back(layout(m_detailFont, row.detail));
        }
    }
    ~BareRows()
    {
        for (PangoLayout* l : m_layouts)
            g_object_unref(l);
        pango_font_description_free(m_titleFont);
        pango_font_description_free(m_detailFont);
        g_object_unref(m_context);
    }
    BareRows(const BareRows&) = delete;
    BareRows& operator=(const BareRows&) = delete;

    int pixelWidth(double scale) const { return int(std::ceil(m_width * scale - 1e-6)); }
    int pixelHeight(double scale) const { return int(std::ceil(m_height * scale - 1e-6)); }

    // A row's detail laid out anew, as a relayout with new texts needs.
    void setDetail(size_t row, const std::string& text) { pango_layout_set_text(m_layouts[row * 2 + 1], text.data(), int(text.size())); }

    // The whole screen into an ARGB bitmap of pixelWidth(scale) by pixelHeight(scale).
    void draw(cairo_surface_t* surface, double scale) const
    {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        const double rowHeight = m_height / double(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const double y = double(i) * rowHeight;
            const double grey = i % 2 ? 1 : 0.97;
            cairo_set_source_rgb(cr, grey, grey, grey);
            cairo_rectangle(cr, 0, y, m_width, rowHeight);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0xE1 / 255.0, 0xE1 / 255.0, 0xE1 / 255.0);
            cairo_rectangle(cr, 0, y + rowHeight - 0.5, m_width, 0.5);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0x09 / 255.0, 0xBC / 255.0, 0x64 / 255.0);
            cairo_rectangle(cr, 12, y + (rowHeight - 12) / 2, 12, 12);
            cairo_fill(cr);
            show(cr, m_layouts[i * 2], 0x22 / 255.0, 32, y, rowHeight, false);
            show(cr, m_layouts[i * 2 + 1], 0x66 / 255.0, m_width - 12, y, rowHeight, true);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }

private:
    PangoLayout* layout(PangoFontDescription* font, const std::string& text) const
    {
        PangoLayout* l = pango_layout_new(m_context);
        pango_layout_set_font_description(l, font);
        pango_layout_set_text(l, text.data(), int(text.size()));
        return l;
    }

    // Centred in its row; from x, or ending at x.
    static void show(cairo_t* cr, PangoLayout* layout, double grey, double x, double y, double rowHeight, bool endsAtX)
    {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double w = double(logical.width) / PANGO_SCALE, h = double(logical.height) / PANGO_SCALE;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_move_to(cr, endsAtX ? x - w : x, y + (rowHeight - h) / 2);
        pango_cairo_show_layout(cr, layout);
    }

    double m_width, m_height;
    std::vector<BareRow> m_rows;
    PangoContext* m_context = nullptr;
    PangoFontDescription* m_titleFont = nullptr;
    PangoFontDescription* m_detailFont = nullptr;
    std::vector<PangoLayout*> m_layouts;
};

// A benchmark's figure beside the bare drawing of the same content, both timed on this thread's
// processor clock in the same run: counters bare_ms and ratio_to_bare (median to median).
class BareRatio {
public:
    template <class F>
    void ours(F&& f) { m_ours.push_back(timed(f)); }
    template <class F>
    void bare(F&& f) { m_bare.push_back(timed(f)); }
    template <class State>
    void report(State& state) const
    {
        const double b = median(m_bare);
        state.counters["cpu_ms"] = median(m_ours) / 1e3;
        state.counters["bare_ms"] = b / 1e3;
        state.counters["ratio_to_bare"] = b > 0 ? median(m_ours) / b : 0;
    }

private:
    template <class F>
    static double timed(F& f)
    {
        const double t0 = threadMicros();
        f();
        return threadMicros() - t0;
    }
    std::vector<double> m_ours, m_bare;
};

} // namespace lmbench
