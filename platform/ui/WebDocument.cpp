/*
 * Lays out and draws HTML with the litehtml engine, with Pango for fonts and text, ICU for line
 * breaking and cairo for drawing. WebDocument::build renders each body part as its own engine
 * document and stacks them top to bottom, so the parts read as one page of the given width.
 * WebContainer answers the engine's questions about fonts, images, stylesheets, clips and media
 * from the page's copy of the input, and records the image and stylesheet URLs the input lacked.
 * FittedImage replaces img elements when fitImages is set. draw and linkAt find the part under a
 * rectangle or point by its top, and while draw runs, the container's m_cr and m_clips hold the
 * cairo context and how many clips are open on it.
 */
#include "platform/ui/WebDocument.h"

#include <litehtml/litehtml.h>
#include <litehtml/el_image.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "platform/net/Url.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/MemoryOwners.h"
#include "platform/ui/TextSystem.h"
#include "platform/ui/WebStyle.h"

namespace ui {

namespace {

// The engine's font handle: the Pango description it draws with, its metrics and decoration flags,
// and a width cache keyed by the exact text measured. It lives from create_font to delete_font,
// and freeing it frees the description.
struct FontHandle {
    PangoFontDescription* desc = nullptr;
    litehtml::font_metrics metrics;
    bool underline = false, lineThrough = false, overline = false;
    std::unordered_map<std::string, int> widths; // words repeat: each is measured once
    ~FontHandle() { pango_font_description_free(desc); }
};

// Handles given to the engine are FontHandle pointers cast to integers, so this only casts back. A
// handle the container did not make must never reach it.
FontHandle* fontOf(litehtml::uint_ptr h)
{
    return reinterpret_cast<FontHandle*>(h);
}

// The engine passes back, as its drawing handle, the cairo context that WebDocument::draw handed
// to it.
cairo_t* cairoOf(litehtml::uint_ptr hdc)
{
    return reinterpret_cast<cairo_t*>(hdc);
}

// The engine's colour channels run from 0 to 255, and cairo's from 0 to 1.
void setColor(cairo_t* cr, const litehtml::web_color& c)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// One line breaker per thread (layout runs on a worker): making one loads ICU's rules, which
// costs far more than the texts of a page. Null when ICU has no line rules.
icu::BreakIterator* lineBreaker()
{
    // Made once per thread on first use. A failed creation leaves the pointer null for the
    // thread's whole life, and split_text then breaks only at spaces.
    thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createLineInstance(icu::Locale::getSimplifiedChinese(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return breaker.get();
}

// The five ASCII characters HTML counts as white space. Any other byte, including each byte of a
// multibyte UTF-8 character, belongs to a word.
bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Only the horizontal radius of each corner is used, and each is capped at half the width and half
// the height so that the arcs never cross. For example, a 20 by 10 box with radius 8 gets corners
// of radius 5. The path runs clockwise from the top-right corner as a new sub-path, so it can join
// a path already begun.
void roundedRectPath(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r)
{
    const double x = p.x, y = p.y, w = p.width, h = p.height;
    const double tl = std::min({double(r.top_left_x), w / 2, h / 2}), tr = std::min({double(r.top_right_x), w / 2, h / 2});
    const double br = std::min({double(r.bottom_right_x), w / 2, h / 2}), bl = std::min({double(r.bottom_left_x), w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
    cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
    cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
    cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Index 0 or below counts as 1. Letter markers count in base 26 with no zero digit: 28 goes 'b'
// and then (28 - 1) / 26 = 1 gives 'a', so "ab.". Roman markers stop growing at 32 characters, so
// a huge index cannot build an endless string. Leading-zero markers pad only one digit, so 7 gives
// "07.".
std::string markerText(const litehtml::list_marker& m)
{
    int n = std::max(m.index, 1);
    switch (m.marker_type) {
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin: {
        const bool upper = m.marker_type == litehtml::list_style_type_upper_alpha || m.marker_type == litehtml::list_style_type_upper_latin;
        std::string s;
        for (; n > 0; n = (n - 1) / 26)
            s.insert(s.begin(), char((upper ? 'A' : 'a') + (n - 1) % 26));
        return s + ".";
    }
    case litehtml::list_style_type_lower_roman:
    case litehtml::list_style_type_upper_roman: {
        static const std::pair<int, const char*> numerals[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
                                                              {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
        std::string s;
        for (auto& [value, text] : numerals)
            for (; n >= value && s.size() < 32; n -= value)
                s += text;
        if (m.marker_type == litehtml::list_style_type_upper_roman)
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return s + ".";
    }
    case litehtml::list_style_type_decimal_leading_zero:
        return (n < 10 ? "0" : "") + std::to_string(n) + ".";
    default:
        return std::to_string(n) + ".";
    }
}

// One engine context for every document on any thread, made on first use with the user-agent
// stylesheet loaded into it, so the master sheet is parsed only once.
litehtml::context& engineContext()
{
    static litehtml::context* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(kWebUserAgentStyle);
        return c;
    }();
    return *context;
}

} // namespace

// A picture that never makes its line wider than the room it has: the engine gives a picture
// sized by attributes (width="30000" height="3000") its full size whatever max-width says, and
// one that cannot be had no height under height:auto. Scaled down to the room, aspect kept
// (the picture's own, else its attributes').
class FittedImage : public litehtml::el_image {
public:
    // The document is held weakly, so the element keeps no strong reference to the document that
    // owns it. aspect() needs the document only to ask its container for the picture's pixel size.
    explicit FittedImage(const std::shared_ptr<litehtml::document>& doc) : litehtml::el_image(doc), m_doc(doc) {}

    // The base render comes first and sets m_pos, and only then is the result trimmed. Room is the
    // width left once margins, borders and padding are taken out. For example, a picture 30000 by
    // 3000 at max_width 300 with no margins becomes 300 wide and 300 / 10 = 30 tall. A picture
    // that fits but has no height gets one from its aspect. The return value is the full width the
    // line takes.
    int render(int x, int y, int max_width, bool second_pass) override
    {
        litehtml::el_image::render(x, y, max_width, second_pass);
        const int room = std::max(0, max_width - content_margins_width());
        const double aspect = this->aspect();
        if (m_pos.width > room) {
            m_pos.height = aspect > 0 ? int(std::lround(room / aspect)) : m_pos.height;
            m_pos.width = room;
        } else if (m_pos.height <= 0 && m_pos.width > 0 && aspect > 0) {
            m_pos.height = int(std::lround(m_pos.width / aspect));
        }
        return m_pos.width + content_margins_width();
    }

    // The engine asks this while measuring lines, before render. A negative max_width means no
    // limit is known, and the size is then left as the base class gave it.
    void get_content_size(litehtml::size& sz, int max_width) override
    {
        litehtml::el_image::get_content_size(sz, max_width);
        if (sz.width > max_width && max_width >= 0) {
            const double aspect = this->aspect();
            sz.height = aspect > 0 ? int(std::lround(max_width / aspect)) : sz.height;
            sz.width = max_width;
        }
    }

private:
    // Width over height, 0 when nothing tells.
    double aspect() const
    {
        // Sources in order: the pixel size of the supplied image, then the width and height
        // attributes, then the size laid out so far.
        litehtml::size natural;
        if (auto doc = m_doc.lock())
            doc->container()->get_image_size(get_attr("src", ""), nullptr, natural);
        if (natural.width > 0 && natural.height > 0)
            return double(natural.width) / natural.height;
        const double w = attribute("width"), h = attribute("height");
        if (w > 0 && h > 0)
            return w / h;
        return m_pos.width > 0 && m_pos.height > 0 ? double(m_pos.width) / m_pos.height : 0;
    }

    double attribute(const char* name) const
    {
        // Only a positive finite number read from the start of the attribute counts. Missing,
        // non-numeric, zero or negative text gives 0, which aspect() treats as unknown.
        const char* text = get_attr(name);
        if (!text)
            return 0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        return end != text && std::isfinite(value) && value > 0 ? value : 0;
    }

    std::weak_ptr<litehtml::document> m_doc;
};

// The engine's view of the platform: fonts, text, drawing and resources for one document.
class WebContainer : public litehtml::document_container {
public:
    // Holds a reference to the input, so the input must outlive the container. build points it at
    // the page's own copy.
    explicit WebContainer(const WebDocument::Input& input) : m_input(input) {}

    // URLs the engine asked for that the input does not have, in the order first asked, each
    // listed once.
    std::vector<std::string> missingImages, missingStylesheets;

    // An empty or missing base falls back to the input's base URL. When resolving fails, the
    // reference comes back unchanged, so lookups in the input maps then use the raw text.
    std::string resolve(const char* src, const char* baseurl) const
    {
        const std::string ref = src ? src : "";
        const std::string base = baseurl && *baseurl ? baseurl : m_input.baseURL;
        if (auto url = net::resolveURL(base, ref))
            return *url;
        return ref;
    }

    const Image* imageFor(const std::string& url) const
    {
        auto it = m_input.images.find(url);
        return it == m_input.images.end() ? nullptr : it->second.get();
    }

    // Quotes are stripped from the CSS family list and the system family is added last as a
    // fallback. For example, "\"Helvetica Neue\", Arial" becomes Helvetica Neue, Arial, followed
    // by the system family. Size is set in absolute pixels clamped to 1 to 512, and weight is
    // clamped to 100 to 1000 before it is cast to a Pango weight. Ascent and descent are rounded
    // up to whole pixels.
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override
    {
        auto* font = new FontHandle;
        font->desc = pango_font_description_new();
        std::string families = faceName ? faceName : "";
        families.erase(std::remove(families.begin(), families.end(), '"'), families.end());
        families.erase(std::remove(families.begin(), families.end(), '\''), families.end());
        families += std::string(families.empty() ? "" : ",") + text::systemFamily();
        pango_font_description_set_family(font->desc, families.c_str());
        pango_font_description_set_absolute_size(font->desc, std::clamp(size, 1, 512) * PANGO_SCALE);
        pango_font_description_set_weight(font->desc, PangoWeight(std::clamp(weight, 100, 1000)));
        pango_font_description_set_style(font->desc, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        font->underline = decoration & litehtml::font_decoration_underline;
        font->lineThrough = decoration & litehtml::font_decoration_linethrough;
        font->overline = decoration & litehtml::font_decoration_overline;
        {
            // Pango's shared context is used only while the lock is held, because layout runs on a
            // worker thread.
            const text::PangoLock pango;
            PangoFontMetrics* metrics = pango_context_get_metrics(pango.context(), font->desc, nullptr);
            font->metrics.ascent = int(std::ceil(pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE)));
            font->metrics.descent = int(std::ceil(pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE)));
            pango_font_metrics_unref(metrics);
        }
        font->metrics.height = font->metrics.ascent + font->metrics.descent;
        font->metrics.x_height = std::max(1, int(std::lround(size * 0.52)));
        if (fm)
            *fm = font->metrics;
        return reinterpret_cast<litehtml::uint_ptr>(font);
    }

    void delete_font(litehtml::uint_ptr h) override { delete fontOf(h); }

    // try_emplace inserts 0 and reports whether the entry is new, so a text is measured with Pango
    // only on its first request through this font. Later requests return the cached width, and the
    // cache lasts as long as the font handle.
    int text_width(const char* text, litehtml::uint_ptr h) override
    {
        FontHandle* font = fontOf(h);
        if (!font || !text || !*text)
            return 0;
        auto [it, fresh] = font->widths.try_emplace(text, 0);
        if (fresh) {
            const text::PangoLock pango;
            PangoLayout* layout = pango_layout_new(pango.context());
            pango_layout_set_font_description(layout, font->desc);
            pango_layout_set_text(layout, text, -1);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            it->second = int(std::ceil(logical.width / double(PANGO_SCALE)));
            g_object_unref(layout);
        }
        return it->second;
    }

    // pos.bottom() minus the descent gives the baseline the engine laid the line out on. The
    // layout is moved up by its own baseline so that its glyphs sit on that line.
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color color,
                   const litehtml::position& pos) override
    {
        FontHandle* font = fontOf(h);
        cairo_t* cr = cairoOf(hdc);
        if (!font || !text || !*text)
            return;
        const double baseline = pos.bottom() - font->metrics.descent;
        setColor(cr, color);
        {
            const text::PangoLock pango;
            PangoLayout* layout = pango_layout_new(pango.context());
            pango_layout_set_font_description(layout, font->desc);
            pango_layout_set_text(layout, text, -1);
            cairo_move_to(cr, pos.x, baseline - pango_layout_get_baseline(layout) / double(PANGO_SCALE));
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
        // Decoration lines are filled rectangles at least 1 pixel thick, and 1/16 of the line
        // height when that is more: a height of 32 gives 2. The underline lies one thickness below
        // the baseline, the line-through half an x-height above it, and the overline along the top
        // of pos.
        const double thickness = std::max(1.0, font->metrics.height / 16.0);
        auto line = [&](double y) {
            cairo_rectangle(cr, pos.x, y, pos.width, thickness);
            cairo_fill(cr);
        };
        if (font->underline)
            line(baseline + thickness);
        if (font->lineThrough)
            line(baseline - font->metrics.x_height / 2.0);
        if (font->overline)
            line(pos.y);
    }

    // At 96 pixels per inch, 12pt becomes lround(16.0) = 16 px.
    int pt_to_px(int pt) const override { return int(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return text::systemFamily(); }

    // An image marker is used only when its image was supplied. Otherwise the marker falls back to
    // the shape or number its type names.
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override
    {
        cairo_t* cr = cairoOf(hdc);
        const auto& p = marker.pos;
        if (!marker.image.empty()) {
            if (const Image* image = imageFor(resolve(marker.image.c_str(), marker.baseurl))) {
                GraphicsContext ctx(cr);
                image->draw(ctx, Rect{double(p.x), double(p.y), double(p.width), double(p.height)});
                return;
            }
        }
        setColor(cr, marker.color);
        switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            return;
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cr, 1);
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(1.0, p.width / 2.0 - 0.5), 0, 2 * M_PI);
            cairo_stroke(cr);
            return;
        case litehtml::list_style_type_disc:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
            return;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            return;
        default:
            break;
        }
        // Numbered markers need the font the engine gave them, and without one nothing is drawn.
        if (!marker.font)
            return;
        // Numbers stand right-aligned before the item, as a browser puts them.
        const std::string label = markerText(marker);
        const int width = text_width(label.c_str(), marker.font);
        const FontHandle* font = fontOf(marker.font);
        // The label ends a third of the line height before the right edge of the marker box, and
        // it is centred on the box vertically.
        litehtml::position at(p.x + p.width - width - font->metrics.height / 3, p.y, width, font->metrics.height);
        at.y = p.y + p.height / 2 - font->metrics.height / 2;
        draw_text(hdc, label.c_str(), marker.font, marker.color, at);
    }

    // Every URL is added to m_wanted before the size test, so repeats and URLs past the limit are
    // both dropped. As a result, at most maxImages URLs are ever listed as missing, and images the
    // input already has are never listed.
    void load_image(const char* src, const char* baseurl, bool) override
    {
        if (!src || !*src)
            return;
        const std::string url = resolve(src, baseurl);
        if (m_input.images.count(url) || !m_wanted.insert(url).second || m_wanted.size() > m_input.maxImages)
            return;
        missingImages.push_back(url);
    }

    // An image not supplied reports 0 by 0, and the engine then sizes it from its attributes or
    // style.
    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override
    {
        sz.width = sz.height = 0;
        if (const Image* image = imageFor(resolve(src, baseurl))) {
            sz.width = image->pixelWidth();
            sz.height = image->pixelHeight();
        }
    }

    // Painting is clipped first to the rounded border box and then to the clip box, so the colour
    // and the tiles both stay inside both. The save and restore keep those clips from reaching
    // later drawing.
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override
    {
        cairo_t* cr = cairoOf(hdc);
        cairo_save(cr);
        roundedRectPath(cr, bg.border_box, bg.border_radius);
        cairo_clip(cr);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_clip(cr);
        if (bg.color.alpha) {
            setColor(cr, bg.color);
            cairo_paint(cr);
        }
        const Image* image = bg.image.empty() ? nullptr : imageFor(resolve(bg.image.c_str(), bg.baseurl.c_str()));
        if (image && bg.image_size.width > 0 && bg.image_size.height > 0) {
            const double w = bg.image_size.width, h = bg.image_size.height;
            const double x0 = bg.position_x, y0 = bg.position_y;
            const bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            const bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            const auto& c = bg.clip_box;
            // Tiles only where the clip shows them, so a tiny tile on a huge box costs its visible part.
            double cx1, cy1, cx2, cy2;
            cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
            const double left = std::max<double>(c.x, cx1), top = std::max<double>(c.y, cy1);
            const double right = std::min<double>(c.right(), cx2), bottom = std::min<double>(c.bottom(), cy2);
            double xs = x0, ys = y0;
            // Repeating tiles start at the last tile edge at or before the visible left and top.
            // For example, with the position at x0 = 10, left = 0 and w = 30, xs = 10 - ceil(10 /
            // 30) * 30 = -20. Without repeat the loop below runs once, at the image's own
            // position.
            if (repeatX)
                xs = x0 - std::ceil((x0 - left) / w) * w;
            if (repeatY)
                ys = y0 - std::ceil((y0 - top) / h) * h;
            GraphicsContext ctx(cr);
            int tiles = 0;
            // The count stops at 4096 tiles, so a tiny tile on a huge box cannot stall drawing.
            for (double y = ys; y < (repeatY ? bottom : ys + 1) && tiles < 4096; y += h)
                for (double x = xs; x < (repeatX ? right : xs + 1) && tiles < 4096; x += w, ++tiles)
                    image->draw(ctx, Rect{x, y, w, h});
        }
        cairo_restore(cr);
    }

    // A rounded border whose four sides share one width is stroked as a single rounded path in the
    // top side's colour. Any other border is four filled bands, with the top and bottom bands
    // drawn full width and the side bands drawn over their corners.
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override
    {
        cairo_t* cr = cairoOf(hdc);
        auto side = [&](const litehtml::border& border, double x, double y, double w, double h) {
            if (border.width <= 0 || border.style == litehtml::border_style_none || border.style == litehtml::border_style_hidden)
                return;
            setColor(cr, border.color);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        const auto& r = b.radius;
        const bool rounded = r.top_left_x || r.top_right_x || r.bottom_left_x || r.bottom_right_x;
        if (rounded && b.top.width > 0 && b.top.style != litehtml::border_style_none && b.top.width == b.left.width &&
            b.top.width == b.right.width && b.top.width == b.bottom.width) {
            cairo_save(cr);
            setColor(cr, b.top.color);
            cairo_set_line_width(cr, b.top.width);
            const double half = b.top.width / 2.0;
            litehtml::position inner(p.x, p.y, p.width, p.height);
            // A stroke is centred on its path. Shifting by half the width and shrinking the box by
            // one full width lays the stroke along the inside of the border box.
            cairo_translate(cr, half, half);
            inner.width = std::max(0, int(p.width - b.top.width));
            inner.height = std::max(0, int(p.height - b.top.width));
            roundedRectPath(cr, inner, r);
            cairo_stroke(cr);
            cairo_restore(cr);
            return;
        }
        side(b.top, p.x, p.y, p.width, b.top.width);
        side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
        side(b.left, p.x, p.y, b.left.width, p.height);
        side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
    }

    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}

    // Case changes go byte by byte through the C locale, so only ASCII letters change. Capitalize
    // changes only the first byte of the whole text.
    void transform_text(std::string& text, litehtml::text_transform tt) override
    {
        if (tt == litehtml::text_transform_uppercase)
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        else if (tt == litehtml::text_transform_lowercase)
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        else if (tt == litehtml::text_transform_capitalize && !text.empty())
            text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    }

    // A stylesheet that was supplied becomes the text, and its address becomes the base, so
    // imports inside it resolve against the sheet itself. One not supplied is listed once and the
    // import stays empty.
    void import_css(std::string& text, const std::string& url, std::string& baseurl) override
    {
        const std::string address = resolve(url.c_str(), baseurl.c_str());
        auto it = m_input.stylesheets.find(address);
        if (it != m_input.stylesheets.end()) {
            text = it->second;
            baseurl = address;
        } else if (m_wantedSheets.insert(address).second) {
            missingStylesheets.push_back(address);
        }
    }

    // Clips take effect only while draw has set m_cr. Each one saves cairo's state, so del_clip
    // can undo the most recent clip by restoring it.
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool, bool) override
    {
        if (!m_cr)
            return;
        cairo_save(m_cr);
        roundedRectPath(m_cr, pos, radius);
        cairo_clip(m_cr);
        ++m_clips;
    }

    // Restores never go past the clips this container opened, so an unmatched del_clip cannot pop
    // state belonging to the caller.
    void del_clip() override
    {
        if (m_cr && m_clips > 0) {
            cairo_restore(m_cr);
            --m_clips;
        }
    }

    // The viewport is the input's width and viewport height, not the size of the laid-out page.
    void get_client_rect(litehtml::position& client) const override
    {
        client = litehtml::position(0, 0, int(m_input.width), int(m_input.viewportHeight));
    }

    // Returning nullptr lets the engine make its own element, so only img elements are replaced,
    // and only when fitImages is set.
    std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>& doc) override
    {
        if (m_input.fitImages && tag && std::string_view(tag) == "img")
            return std::make_shared<FittedImage>(doc);
        return nullptr;
    }

    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = int(m_input.width);
        media.height = int(m_input.viewportHeight);
        media.device_width = media.width;
        media.device_height = media.height;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 192;
    }

    // Tells the engine the document's language is zh, with culture zh-CN.
    void get_language(std::string& language, std::string& culture) const override
    {
        language = "zh";
        culture = "zh-CN";
    }

    // Words are what lies between the line-break opportunities of the Unicode rules with the
    // CJK tailoring a phone browser uses: ideographs break between any two, but never before
    // closing punctuation (。，、！？」） and the like) nor after opening (「（), so no line starts
    // with "，". HTML spaces in a word become the engine's spaces.
    void split_text(const char* text, const std::function<void(const char*)>& on_word, const std::function<void(const char*)>& on_space) override
    {
        // The break iterator yields segments between break opportunities, and takeRange splits
        // each segment again at HTML spaces. A segment is therefore sent as a word, with each
        // space sent on its own as a one-character string. For example, with fallback splitting,
        // "a b" gives the word "a", the space " " and the word "b".
        const std::string_view s(text);
        std::string word;
        auto takeRange = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                if (isHtmlSpace(s[i])) {
                    if (!word.empty())
                        on_word(word.c_str());
                    word.clear();
                    const char space[2] = {s[i], 0};
                    on_space(space);
                } else {
                    word += s[i];
                }
            }
            if (!word.empty())
                on_word(word.c_str());
            word.clear();
        };
        icu::BreakIterator* breaker = lineBreaker();
        UErrorCode status = U_ZERO_ERROR;
        // ICU takes the length as a 64-bit value, but iterator offsets are 32-bit, so text at or
        // above INT32_MAX bytes is split only at spaces.
        UText* utext = breaker && s.size() < size_t(INT32_MAX) ? utext_openUTF8(nullptr, s.data(), int64_t(s.size()), &status) : nullptr;
        if (utext)
            breaker->setText(utext, status);
        if (!utext || U_FAILURE(status)) {
            // Without the rules, only spaces break.
            takeRange(0, s.size());
        } else {
            // Offsets over UTF-8 text are byte offsets.
            size_t start = size_t(breaker->first());
            // Each span between successive break offsets goes through takeRange. The final call
            // after the loop flushes whatever follows the last offset.
            for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; end = breaker->next()) {
                takeRange(start, size_t(end));
                start = size_t(end);
            }
            takeRange(start, s.size());
            // The breaker is kept: it must not point at text about to go.
            breaker->setText(icu::UnicodeString());
        }
        if (utext)
            utext_close(utext);
    }

    // Drawing state: the engine's clip calls name no context.
    cairo_t* m_cr = nullptr;
    // The count of clips set_clip has opened and not yet closed in the part now drawing.
    int m_clips = 0;

private:
    // The page's own copy of the input, which lives as long as the page that owns this container.
    const WebDocument::Input& m_input;
    // URLs already asked for, kept apart for images and for stylesheets, so each is listed as
    // missing only once.
    std::set<std::string> m_wanted, m_wantedSheets;
};

// The input is copied into the page, and its body is cleared in that copy only. The loop reads the
// parts from the argument, so the container's input keeps the images, stylesheets and settings
// without a second copy of every part.
std::shared_ptr<WebDocument> WebDocument::build(const Input& input)
{
    std::shared_ptr<WebDocument> page(new WebDocument);
    page->m_input = input;
    page->m_input.body.clear();
    page->m_container = std::make_unique<WebContainer>(page->m_input);
    std::string head = input.head;
    if (input.fitImages)
        head += "<style>img { max-width: 100% !important; height: auto !important; }</style>";
    // Layout width is at least 1 pixel, even for a zero or negative input width.
    const int width = std::max(1, int(input.width));
    double top = 0, widest = 0;
    for (size_t i = 0; i < input.body.size(); ++i) {
        // The parts stand as one body: only the first keeps the body's top edge, only the last its bottom.
        std::string html = head;
        if (i > 0)
            html += "<style>body { margin-top: 0 !important; padding-top: 0 !important; border-top: none !important; }</style>";
        if (i + 1 < input.body.size())
            html += "<style>body { margin-bottom: 0 !important; padding-bottom: 0 !important; border-bottom: none !important; }</style>";
        html += "<body>" + input.body[i] + "</body>";
        // A part the engine cannot parse is skipped, so the next part starts where the last good
        // one ended.
        auto document = litehtml::document::createFromUTF8(html.c_str(), page->m_container.get(), &engineContext());
        if (!document)
            continue;
        document->render(width);
        const double height = document->height();
        widest = std::max(widest, double(document->width()));
        // Each part's top is the sum of the heights above it. Parts heights 100 and 200 get tops 0
        // and 100, and the page is 300 tall.
        page->m_parts.push_back({std::move(document), top, height});
        top += height;
    }
    // The page is never narrower than the layout width, and it is wider when content overflows it.
    page->m_size = {std::max(widest, double(width)), top};
    // Image memory is counted at 4 bytes per pixel, so 100 by 50 pixels counts as 20000 bytes.
    // Null entries in the map count nothing.
    for (const auto& [url, image] : page->m_input.images)
        if (image)
            page->m_imageBytes += 4 * size_t(image->pixelWidth()) * size_t(image->pixelHeight());
    owners::webDocuments.fetch_add(1, std::memory_order_relaxed);
    owners::webDocumentImageBytes.fetch_add(page->m_imageBytes, std::memory_order_relaxed);
    return page;
}

WebDocument::~WebDocument()
{
    // Only pages made by build have a container and were counted, so only they take their share
    // back off the counters.
    if (m_container) {
        owners::webDocuments.fetch_sub(1, std::memory_order_relaxed);
        owners::webDocumentImageBytes.fetch_sub(m_imageBytes, std::memory_order_relaxed);
    }
    // The documents' fonts go back through the container: it must outlive them.
    m_parts.clear();
}

Size WebDocument::size() const
{
    return m_size;
}

void WebDocument::draw(GraphicsContext& ctx, const Rect& visible) const
{
    // The engine's clip calls reach the container with no context, so it holds this one for the
    // call and drops it before returning.
    m_container->m_cr = ctx.cairo();
    // Only the parts in view: a long page costs what it shows.
    auto first = std::partition_point(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.top + p.height < visible.y(); });
    // Tops only grow along m_parts, which lets partition_point skip straight to the first part
    // that reaches the visible top. With parts at tops 0 and 100, heights 100 and 200, and visible
    // y = 150, the first part ends at 100 and is skipped. The second part is then clipped from y =
    // 150 - 100 = 50 in its own coordinates.
    for (auto part = first; part != m_parts.end() && part->top <= visible.maxY(); ++part) {
        // The count starts at zero for each part. Any clip the engine leaves open is popped below,
        // before restore, so clips never leak into the next part.
        m_container->m_clips = 0;
        // The rectangle is widened outward to whole pixels, with one extra pixel on each of width
        // and height, so fractional edges are still drawn.
        litehtml::position clip(int(std::floor(visible.x())), int(std::floor(visible.y() - part->top)), int(std::ceil(visible.width())) + 1,
                                int(std::ceil(visible.height())) + 1);
        ctx.save();
        ctx.translate(0, part->top);
        part->document->draw(reinterpret_cast<litehtml::uint_ptr>(ctx.cairo()), 0, 0, &clip);
        while (m_container->m_clips > 0)
            m_container->del_clip();
        ctx.restore();
    }
    m_container->m_cr = nullptr;
}

std::optional<std::string> WebDocument::linkAt(Point point) const
{
    // A point exactly on the boundary between two parts belongs to the lower part. A point below
    // the last part has no link.
    auto part = std::partition_point(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.top + p.height <= point.y; });
    if (part == m_parts.end() || !part->document->root())
        return std::nullopt;
    const int x = int(std::floor(point.x)), y = int(std::floor(point.y - part->top));
    // The walk goes from the deepest element at the point up through its parents and takes the
    // first a element with a non-empty href. An a with an empty href lets the walk continue to
    // outer elements.
    for (auto el = part->document->root()->get_element_by_point(x, y, x, y); el; el = el->parent()) {
        const char* tag = el->get_tagName();
        if (tag && std::string_view(tag) == "a") {
            const char* href = el->get_attr("href");
            if (href && *href)
                return m_container->resolve(href, nullptr);
        }
    }
    return std::nullopt;
}

// Filled while build parses, renders and styles the parts, so the list is complete once build has
// returned.
const std::vector<std::string>& WebDocument::missingImages() const
{
    return m_container->missingImages;
}

const std::vector<std::string>& WebDocument::missingStylesheets() const
{
    return m_container->missingStylesheets;
}

} // namespace ui
