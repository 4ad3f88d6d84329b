#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextSystem.h"

namespace ui {

namespace {

constexpr double kScale = PANGO_SCALE;

bool limited(double v) { return v < kUnlimited / 2; }

guint16 channel(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

void insert(PangoAttrList* list, PangoAttribute* a, Range r)
{
    a->start_index = guint(r.location);
    a->end_index = guint(r.end());
    pango_attr_list_insert(list, a);
}

PangoAttrList* attributeList(const AttributedString& text, bool* hasAttachments)
{
    PangoAttrList* list = pango_attr_list_new();
    // Text without a font attribute takes the default of attributed text: the system font at 12.
    static const Font fallback = Font::systemFont(12);
    text.enumerateAttributes({0, text.length()}, [&](const Attributes& attrs, Range r) {
        const Font* font = attributeValue<Font>(attrs, attr::Font);
        insert(list, pango_attr_font_desc_new((font ? *font : fallback).pangoDescription()), r);
        if (const Color* c = attributeValue<Color>(attrs, attr::ForegroundColor)) {
            insert(list, pango_attr_foreground_new(channel(c->r), channel(c->g), channel(c->b)), r);
            insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c->a))), r);
        }
        if (const Color* c = attributeValue<Color>(attrs, attr::BackgroundColor)) {
            insert(list, pango_attr_background_new(channel(c->r), channel(c->g), channel(c->b)), r);
            insert(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel(c->a))), r);
        }
        if (const int* u = attributeValue<int>(attrs, attr::Underline); u && *u)
            insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), r);
        if (const double* k = attributeValue<double>(attrs, attr::Kern))
            insert(list, pango_attr_letter_spacing_new(int(*k * kScale)), r);
        if (auto* att = attributeValue<std::shared_ptr<TextAttachment>>(attrs, attr::Attachment); att && *att) {
            const auto& a = **att;
            PangoRectangle rect{0, int(-a.ascent * kScale), int(a.width * kScale),
                                int(std::max(0.0, a.ascent + a.descent) * kScale)};
            insert(list, pango_attr_shape_new(&rect, &rect), r);
            *hasAttachments = true;
        }
    });
    return list;
}

PangoAlignment alignment(TextAlignment a)
{
    switch (a) {
    case TextAlignment::Center:
        return PANGO_ALIGN_CENTER;
    case TextAlignment::Right:
        return PANGO_ALIGN_RIGHT;
    default:
        return PANGO_ALIGN_LEFT;
    }
}

} // namespace

TextLayout::TextLayout(AttributedString text, Size box, int maxLines, const LineBreakMode* lineBreakMode)
    : m_text(std::move(text)), m_box(box)
{
    build(maxLines, lineBreakMode);
}

TextLayout::~TextLayout()
{
    if (m_layout)
        g_object_unref(m_layout);
}

void TextLayout::build(int maxLines, const LineBreakMode* modeOverride)
{
    if (m_text.empty())
        return;
    m_layout = pango_layout_new(text::context());
    pango_layout_set_text(m_layout, m_text.string().data(), int(m_text.length()));
    PangoAttrList* list = attributeList(m_text, &m_hasAttachments);
    pango_layout_set_attributes(m_layout, list);
    pango_attr_list_unref(list);

    ParagraphStyle style;
    if (auto* p = m_text.attribute<ParagraphStyle>(attr::ParagraphStyle, 0))
        style = *p;
    const LineBreakMode mode = modeOverride ? *modeOverride : style.lineBreakMode;
    pango_layout_set_alignment(m_layout, alignment(style.alignment));
    pango_layout_set_justify(m_layout, style.alignment == TextAlignment::Justified);
    pango_layout_set_spacing(m_layout, int(style.lineSpacing * kScale));
    if (limited(m_box.width))
        pango_layout_set_width(m_layout, int(std::max(0.0, m_box.width) * kScale));
    pango_layout_set_wrap(m_layout, mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);

    const bool truncates = mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle ||
                           mode == LineBreakMode::TruncateTail;
    // Without a line or height limit a truncating mode only wraps: there is nothing to cut.
    if (truncates && limited(m_box.width) && (maxLines > 0 || limited(m_box.height))) {
        pango_layout_set_ellipsize(m_layout, mode == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                             : mode == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                     : PANGO_ELLIPSIZE_END);
        if (maxLines > 0)
            pango_layout_set_height(m_layout, -maxLines);
        else if (limited(m_box.height))
            pango_layout_set_height(m_layout, int(std::max(0.0, m_box.height) * kScale));
    }

    // Lines past the limit (or, when not truncating, past the box's height) are cut.
    PangoLayoutIter* it = pango_layout_get_iter(m_layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        const double baseline = pango_layout_iter_get_baseline(it) / kScale;
        const double top = logical.y / kScale, bottom = (logical.y + logical.height) / kScale;
        if (maxLines > 0 && int(m_lines.size()) >= maxLines)
            break;
        if (!m_lines.empty() && limited(m_box.height) && bottom > m_box.height + 0.5)
            break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        Line l;
        l.range = {size_t(line->start_index), size_t(line->length)};
        l.origin = {logical.x / kScale, baseline};
        l.width = logical.width / kScale;
        l.ascent = baseline - top;
        l.descent = bottom - baseline;
        m_lines.push_back(l);
        m_size.width = std::max(m_size.width, l.width);
        m_size.height = bottom;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
}

std::vector<TextLayout::Run> TextLayout::runs() const
{
    std::vector<Run> out;
    if (!m_layout)
        return out;
    PangoLayoutIter* it = pango_layout_get_iter(m_layout);
    size_t lineNo = 0;
    do {
        if (lineNo >= m_lines.size())
            break;
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        if (!run) {
            ++lineNo;
            continue;
        }
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(it, nullptr, &logical);
        const double baseline = pango_layout_iter_get_baseline(it) / kScale;
        const double top = logical.y / kScale, bottom = (logical.y + logical.height) / kScale;
        const Range whole{size_t(run->item->offset), size_t(run->item->length)};
        const double x0 = logical.x / kScale, x1 = (logical.x + logical.width) / kScale;
        // Pango splits runs by font and script; split further where the caller's attributes change.
        m_text.enumerateAttributes(whole, [&](const Attributes& attrs, Range r) {
            auto xAt = [&](size_t index) {
                if (index == whole.location)
                    return x0;
                if (index >= whole.end())
                    return x1;
                PangoRectangle pos;
                pango_layout_index_to_pos(m_layout, int(index), &pos);
                return pos.x / kScale;
            };
            const double a = xAt(r.location), b = xAt(r.end());
            out.push_back({r, {std::min(a, b), baseline}, std::abs(b - a), baseline - top, bottom - baseline, lineNo, &attrs});
        });
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return out;
}

size_t TextLayout::indexAtPoint(Point p) const
{
    if (!m_layout || m_lines.empty() || p.y < 0)
        return Range::npos;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (p.y >= l.origin.y + l.descent)
            continue;
        PangoLayoutLine* line = pango_layout_get_line_readonly(m_layout, int(i));
        int index = 0, trailing = 0;
        pango_layout_line_x_to_index(line, int((p.x - l.origin.x) * kScale), &index, &trailing);
        return size_t(index);
    }
    return Range::npos;
}

void TextLayout::draw(GraphicsContext& ctx, Point origin) const
{
    if (!m_layout)
        return;
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const int total = pango_layout_get_line_count(m_layout);
    if (size_t(total) == m_lines.size()) {
        cairo_move_to(cr, origin.x, origin.y);
        pango_cairo_show_layout(cr, m_layout);
    } else {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            cairo_move_to(cr, origin.x + m_lines[i].origin.x, origin.y + m_lines[i].origin.y);
            pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(m_layout, int(i)));
        }
    }
    cairo_restore(cr);
    if (!m_hasAttachments)
        return;
    for (const Run& run : runs()) {
        auto* att = attributeValue<std::shared_ptr<TextAttachment>>(*run.attributes, attr::Attachment);
        if (att && *att && (*att)->image) {
            const auto& a = **att;
            a.image->draw(ctx, {origin.x + run.origin.x, origin.y + run.origin.y - a.ascent, a.width, a.ascent + a.descent});
        }
    }
}

Size TextLayout::measure(const AttributedString& text, Size box, int maxLines)
{
    return TextLayout(text, box, maxLines).size();
}

} // namespace ui
