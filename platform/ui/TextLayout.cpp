#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/MemoryOwners.h"
#include "platform/ui/TextSystem.h"

namespace ui {

namespace {

constexpr double kScale = PANGO_SCALE;
// Pango measures in ints of 1/1024 point and slows down with the square of the paragraphs of one
// layout. A block this small keeps both in hand: no extent of it comes near the int range.
constexpr size_t kBlockBytes = 4096;
constexpr int kBlockParagraphs = 16;
// Widths and heights given to Pango stay far inside its int range.
constexpr double kMaxExtent = 1 << 20;

bool limited(double v) { return v < kUnlimited / 2; }

guint16 channel(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

void insert(PangoAttrList* list, PangoAttribute* a, Range r)
{
    a->start_index = guint(r.location);
    a->end_index = guint(r.end());
    pango_attr_list_insert(list, a);
}

// The attributes of part of the text, with indexes counted from the part's start.
PangoAttrList* attributeList(const AttributedString& text, Range part, bool* hasAttachments)
{
    PangoAttrList* list = pango_attr_list_new();
    // A word broken across lines ends its line as typed: Pango would add a hyphen nobody wrote.
    insert(list, pango_attr_insert_hyphens_new(FALSE), {0, part.length});
    // Text without a font attribute takes the default of attributed text: the system font at 12.
    static const Font fallback = Font::systemFont(12);
    text.enumerateAttributes(part, [&](const Attributes& attrs, Range r) {
        r.location -= part.location;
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

// Where the block starting at start ends, and how many of its bytes Pango gets: the paragraph
// separator that ends a block stays out, or Pango would add an empty line after it.
std::pair<size_t, size_t> nextBlock(const std::string& text, size_t start)
{
    const size_t n = text.size(), limit = std::min(n, start + kBlockBytes);
    size_t end = start, shown = 0;
    int paragraphs = 0;
    for (size_t i = start; i < limit && paragraphs < kBlockParagraphs; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t after = 0;
        if (c == '\n')
            after = i + 1;
        else if (c == '\r')
            after = i + 1 < n && text[i + 1] == '\n' ? i + 2 : i + 1;
        else if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) == 0xA9)
            after = i + 3; // U+2029, the paragraph separator
        if (after) {
            shown = i - start;
            end = after;
            i = after - 1;
            ++paragraphs;
        }
    }
    if (end == n || (limit == n && paragraphs < kBlockParagraphs))
        return {n, n - start}; // the rest fits
    if (end > start)
        return {end, shown};
    // One paragraph longer than a block: cut after a space near the limit, else between characters.
    size_t cut = limit;
    for (size_t i = limit; i > start && limit - i < 256; --i)
        if (text[i - 1] == ' ') {
            cut = i;
            break;
        }
    while (cut > start + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return {cut, cut - start};
}

// Pango's word wrapping takes time by the square of a run it cannot break; past this length a
// block wraps between any characters instead, as it would inside such a run anyway.
constexpr size_t kLongestUnbreakable = 128;

bool hasLongUnbreakableRun(const std::string& text, size_t start, size_t length)
{
    size_t run = 0;
    for (size_t i = start; i < start + length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Blanks, hyphens, slashes and the lead bytes of CJK characters (U+3000 to U+9FFF) allow a break.
        const bool breaks = c == ' ' || c == '\t' || c == '-' || c == '/' || (c >= 0xE3 && c <= 0xE9);
        run = breaks ? 0 : run + 1;
        if (run > kLongestUnbreakable)
            return true;
    }
    return false;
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

// The attributes over all of a part, when they are the same throughout and make a list of
// their own (no attachment, which draws from the runs).
const Attributes* uniformAttributes(const AttributedString& text, Range part)
{
    Range run;
    const Attributes& attrs = text.attributesAt(part.location, &run);
    if (part.length == 0 || run.end() < part.end() || attrs.count(attr::Attachment))
        return nullptr;
    return &attrs;
}

// Gives a block's layout its part of the text and the paragraph's settings for a box. A layout
// used before is first put back as new: every setting this file makes is made again or undone.
// Its attribute list stays when it was made of the same attributes over all of its text, with
// its ranges moved to the new length.
void setUpBlock(PangoLayout* layout, bool reused, size_t keptLength, const AttributedString& text, Range part,
                const ParagraphStyle& style, LineBreakMode mode, double spacing, Size box, bool* hasAttachments)
{
    if (reused) {
        pango_layout_set_width(layout, -1);
        pango_layout_set_height(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    }
    const int before = int(keptLength), after = int(part.length);
    pango_layout_set_text(layout, text.string().data() + part.location, after);
    if (PangoAttrList* kept = pango_layout_get_attributes(layout); kept && before > 0) {
        if (after > before)
            pango_attr_list_update(kept, before, 0, after - before);
        else if (after < before)
            pango_attr_list_update(kept, after, before - after, 0);
    } else {
        PangoAttrList* list = attributeList(text, part, hasAttachments);
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }
    pango_layout_set_alignment(layout, alignment(style.alignment));
    pango_layout_set_justify(layout, style.alignment == TextAlignment::Justified);
    pango_layout_set_spacing(layout, int(spacing * kScale));
    if (limited(box.width))
        pango_layout_set_width(layout, int(std::clamp(box.width, 0.0, kMaxExtent) * kScale));
    const bool charWrap = mode == LineBreakMode::CharWrap ||
                          (limited(box.width) && hasLongUnbreakableRun(text.string(), part.location, part.length));
    pango_layout_set_wrap(layout, charWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
}

// Cuts a block with an ellipsis after linesLeft lines, or when there is no line limit, at
// heightLeft points.
void ellipsize(PangoLayout* layout, LineBreakMode mode, int linesLeft, double heightLeft)
{
    pango_layout_set_ellipsize(layout, mode == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                       : mode == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                               : PANGO_ELLIPSIZE_END);
    if (linesLeft > 0)
        pango_layout_set_height(layout, -linesLeft);
    else
        pango_layout_set_height(layout, int(std::clamp(heightLeft, 0.0, kMaxExtent) * kScale));
}

// Moves a block's lines by shift (0.5 centred, 1 right) of what they lack of width; answers the move.
double alignLines(std::vector<TextLayout::Line>& lines, size_t first, size_t count, double width, double shift)
{
    double widest = 0;
    for (size_t i = first; i < first + count; ++i)
        widest = std::max(widest, lines[i].width);
    const double offset = (width - widest) * shift;
    for (size_t i = first; i < first + count; ++i)
        lines[i].origin.x += offset;
    return offset;
}

} // namespace

TextLayout::TextLayout(AttributedString text, Size box, int maxLines, const LineBreakMode* lineBreakMode)
    : m_text(std::move(text)), m_box(box)
{
    count(+1);
    Spare none;
    build(maxLines, lineBreakMode, none);
}

TextLayout::TextLayout(AttributedString text, Size box, int maxLines, const LineBreakMode* lineBreakMode, Spare& spare)
    : m_text(std::move(text)), m_box(box)
{
    count(+1);
    build(maxLines, lineBreakMode, spare);
}

std::shared_ptr<TextLayout> TextLayout::make(std::shared_ptr<TextLayout> spent, AttributedString text, Size box, int maxLines,
                                             const LineBreakMode* lineBreakMode)
{
    Spare spare;
    // The spent layout lives on until the new one is built, so its attributes cannot be mistaken
    // for new ones made where they were.
    if (spent && spent.use_count() == 1)
        for (auto b = spent->m_blocks.rbegin(); b != spent->m_blocks.rend(); ++b)
            spare.push_back({std::move(b->layout), uniformAttributes(spent->m_text, {b->start, b->length}), b->length});
    return std::shared_ptr<TextLayout>(new TextLayout(std::move(text), box, maxLines, lineBreakMode, spare));
}

TextLayout::~TextLayout() { count(-1); }

void TextLayout::count(int sign) const
{
    owners::textLayouts.fetch_add(size_t(sign), std::memory_order_relaxed);
    owners::textLayoutBytes.fetch_add(size_t(sign) * m_text.string().size(), std::memory_order_relaxed);
}

void TextLayout::Release::operator()(PangoLayout* layout) const
{
    // The last reference lets the layout's fonts go back to the shared map.
    const text::PangoLock pango;
    g_object_unref(layout);
}

// What every block of one layout is laid out with.
struct TextLayout::Settings {
    ParagraphStyle style; // of the first character
    LineBreakMode mode = LineBreakMode::WordWrap;
    bool ellipsizes = false; // cut with an ellipsis at the line or height limit
    double spacing = 0;
    int maxLines = 0;
};

TextLayout::Settings TextLayout::settingsFor(int maxLines, const LineBreakMode* modeOverride) const
{
    Settings s;
    if (auto* p = m_text.attribute<ParagraphStyle>(attr::ParagraphStyle, 0))
        s.style = *p;
    s.mode = modeOverride ? *modeOverride : s.style.lineBreakMode;
    const bool truncates = s.mode == LineBreakMode::TruncateHead || s.mode == LineBreakMode::TruncateMiddle ||
                           s.mode == LineBreakMode::TruncateTail;
    // Without a line or height limit a truncating mode only wraps: there is nothing to cut.
    s.ellipsizes = truncates && limited(m_box.width) && (maxLines > 0 || limited(m_box.height));
    s.spacing = std::clamp(s.style.lineSpacing, -kMaxExtent, kMaxExtent);
    s.maxLines = maxLines;
    return s;
}

void TextLayout::build(int maxLines, const LineBreakMode* modeOverride, Spare& spare)
{
    if (m_text.empty())
        return;
    const text::PangoLock pango;
    const Settings settings = settingsFor(maxLines, modeOverride);
    const std::string& text = m_text.string();
    double top = 0;
    for (size_t start = 0; start < text.size() && !full(maxLines, top);) {
        const auto [end, shown] = nextBlock(text, start);
        Block& block = addBlock(spare, {start, shown}, top, settings);
        keepLines(block, maxLines);
        if (block.lineCount == 0) {
            m_blocks.pop_back();
            break;
        }
        if (!block.complete || end >= text.size())
            break;
        PangoRectangle logical;
        pango_layout_get_extents(block.layout.get(), nullptr, &logical);
        top += logical.height / kScale + settings.spacing;
        start = end;
    }
    alignBlocks(settings.style.alignment);
}

bool TextLayout::full(int maxLines, double top) const
{
    if (maxLines > 0 && int(m_lines.size()) >= maxLines)
        return true;
    return !m_lines.empty() && limited(m_box.height) && top > m_box.height + 0.5;
}

TextLayout::Block& TextLayout::addBlock(Spare& spare, Range part, double top, const Settings& settings)
{
    const size_t kept = m_lines.size();
    const bool reused = !spare.empty();
    size_t keptLength = 0;
    std::unique_ptr<PangoLayout, Release> made;
    if (reused) {
        const Attributes* uniform = uniformAttributes(m_text, part);
        if (uniform && uniform == spare.back().uniform)
            keptLength = spare.back().length;
        made = std::move(spare.back().layout);
        spare.pop_back();
    } else {
        made.reset(pango_layout_new(text::PangoLock().context()));
    }
    m_blocks.push_back({std::move(made), part.location, part.length, {0, top}, top, kept, 0, true});
    Block& block = m_blocks.back();
    PangoLayout* layout = block.layout.get();
    setUpBlock(layout, reused, keptLength, m_text, part, settings.style, settings.mode, settings.spacing, m_box, &m_hasAttachments);
    if (settings.ellipsizes)
        ellipsize(layout, settings.mode, settings.maxLines > 0 ? settings.maxLines - int(kept) : 0, m_box.height - top);
    return block;
}

// Lines past the limit (or, when not truncating, past the box's height) are cut.
void TextLayout::keepLines(Block& block, int maxLines)
{
    const double top = block.offset.y;
    PangoLayoutIter* it = pango_layout_get_iter(block.layout.get());
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        const double baseline = top + pango_layout_iter_get_baseline(it) / kScale;
        const double lineTop = top + logical.y / kScale, bottom = top + (logical.y + logical.height) / kScale;
        if ((maxLines > 0 && int(m_lines.size()) >= maxLines) ||
            (!m_lines.empty() && limited(m_box.height) && bottom > m_box.height + 0.5)) {
            block.complete = false;
            break;
        }
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        Line l;
        l.range = {block.start + size_t(line->start_index), size_t(line->length)};
        l.origin = {logical.x / kScale, baseline};
        l.width = logical.width / kScale;
        l.ascent = baseline - lineTop;
        l.descent = bottom - baseline;
        m_lines.push_back(l);
        m_lineRefs.push_back({line, m_blocks.size() - 1});
        m_size.width = std::max(m_size.width, l.width);
        m_size.height = bottom;
        block.bottom = bottom;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    block.lineCount = m_lines.size() - block.firstLine;
}

// Without a width each block aligns its lines to its own widest line; line them up to the widest
// line of all, as one layout would.
void TextLayout::alignBlocks(TextAlignment alignment)
{
    const double shift = alignment == TextAlignment::Center ? 0.5 : alignment == TextAlignment::Right ? 1 : 0;
    if (!limited(m_box.width) && shift > 0 && m_blocks.size() > 1)
        for (Block& b : m_blocks)
            b.offset.x = alignLines(m_lines, b.firstLine, b.lineCount, m_size.width, shift);
}

std::vector<TextLayout::Run> TextLayout::runs() const
{
    std::vector<Run> out;
    const text::PangoLock pango;
    for (const Block& b : m_blocks) {
        PangoLayoutIter* it = pango_layout_get_iter(b.layout.get());
        size_t local = 0;
        do {
            if (local >= b.lineCount)
                break;
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
            if (!run) {
                ++local;
                continue;
            }
            PangoRectangle logical;
            pango_layout_iter_get_run_extents(it, nullptr, &logical);
            const double baseline = b.offset.y + pango_layout_iter_get_baseline(it) / kScale;
            const double top = b.offset.y + logical.y / kScale, bottom = b.offset.y + (logical.y + logical.height) / kScale;
            const Range whole{b.start + size_t(run->item->offset), size_t(run->item->length)};
            const double x0 = b.offset.x + logical.x / kScale, x1 = b.offset.x + (logical.x + logical.width) / kScale;
            // Pango splits runs by font and script; split further where the caller's attributes change.
            m_text.enumerateAttributes(whole, [&](const Attributes& attrs, Range r) {
                auto xAt = [&](size_t index) {
                    if (index == whole.location)
                        return x0;
                    if (index >= whole.end())
                        return x1;
                    PangoRectangle pos;
                    pango_layout_index_to_pos(b.layout.get(), int(index - b.start), &pos);
                    return b.offset.x + pos.x / kScale;
                };
                const double a = xAt(r.location), e = xAt(r.end());
                out.push_back({r, {std::min(a, e), baseline}, std::abs(e - a), baseline - top, bottom - baseline,
                               b.firstLine + local, &attrs});
            });
        } while (pango_layout_iter_next_run(it));
        pango_layout_iter_free(it);
    }
    return out;
}

size_t TextLayout::indexAtPoint(Point p) const
{
    if (m_lines.empty() || p.y < 0)
        return Range::npos;
    // Lines run down the layout: the first whose bottom is below the point.
    const auto found = std::partition_point(m_lines.begin(), m_lines.end(),
                                            [&](const Line& l) { return p.y >= l.origin.y + l.descent; });
    if (found == m_lines.end())
        return Range::npos;
    const size_t i = size_t(found - m_lines.begin());
    const LineRef& ref = m_lineRefs[i];
    int index = 0, trailing = 0;
    const text::PangoLock pango;
    pango_layout_line_x_to_index(ref.line, int(std::clamp(p.x - found->origin.x, -kMaxExtent, kMaxExtent) * kScale), &index, &trailing);
    return m_blocks[ref.block].start + size_t(index);
}

void TextLayout::draw(GraphicsContext& ctx, Point origin) const
{
    if (m_blocks.empty())
        return;
    cairo_t* cr = ctx.cairo();
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    std::optional<text::PangoLock> pango(std::in_place);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Only the blocks under the clip: the first that ends below its top, on to the last that starts above its bottom.
    auto first = std::partition_point(m_blocks.begin(), m_blocks.end(),
                                      [&](const Block& b) { return origin.y + b.bottom < y1; });
    for (auto b = first; b != m_blocks.end() && origin.y + b->offset.y <= y2; ++b) {
        if (b->complete) {
            cairo_move_to(cr, origin.x + b->offset.x, origin.y + b->offset.y);
            pango_cairo_show_layout(cr, b->layout.get());
            continue;
        }
        for (size_t i = b->firstLine; i < b->firstLine + b->lineCount; ++i) {
            cairo_move_to(cr, origin.x + m_lines[i].origin.x, origin.y + m_lines[i].origin.y);
            pango_cairo_show_layout_line(cr, m_lineRefs[i].line);
        }
    }
    cairo_restore(cr);
    pango.reset(); // pictures are drawn without it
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
