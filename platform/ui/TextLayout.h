#pragma once

#include <memory>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;

namespace ui {

class GraphicsContext;

// A laid-out attributed text: lines broken at a width, measured, hit-tested and drawn.
// Built once per (text, box, line limit) and immutable after; cheap to keep and redraw.
// Work is linear in the text: it is laid out in blocks of a few paragraphs (a paragraph longer
// than a block goes on in the next one), lines past a limit are never laid out, and drawing
// touches only the blocks under the clip.
// Any thread (every thread lays out in one shared Pango font map, in turn), one thread per object.
//   TextLayout layout(text, {200, kUnlimited}, 0);
//   layout.size();  layout.draw(ctx, {0, 0});
class TextLayout {
public:
    struct Line {
        Range range;    // the characters of the line
        Point origin;   // the baseline's left end, from the top-left of the layout
        double width = 0, ascent = 0, descent = 0;
    };
    struct Run {
        Range range;
        Point origin;   // baseline-left of the run, from the top-left of the layout
        double width = 0, ascent = 0, descent = 0;
        size_t line = 0;
        const Attributes* attributes = nullptr; // of the text the layout holds
    };

    // box.width limits line length (kUnlimited: no wrapping); box.height truncates (or clips)
    // the lines that do not fit. maxLines 0 means no limit. The line break mode of the
    // paragraph style of the first character, or lineBreakMode when given, decides wrapping
    // and truncation.
    TextLayout(AttributedString text, Size box, int maxLines = 0, const LineBreakMode* lineBreakMode = nullptr);
    // The same, laid out in the Pango layouts of spent when no other shared handle holds it (a
    // held one is left as it was); spent has no weak handle, which the caller vouches for. A label
    // whose text changes keeps its layouts.
    static std::shared_ptr<TextLayout> make(std::shared_ptr<TextLayout> spent, AttributedString text, Size box, int maxLines = 0,
                                            const LineBreakMode* lineBreakMode = nullptr);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    const AttributedString& text() const { return m_text; }
    // The size the text takes, fractional (callers round up as they need).
    Size size() const { return m_size; }
    const std::vector<Line>& lines() const { return m_lines; }
    std::vector<Run> runs() const;
    // The index of the character under a point, or Range::npos when no line is there.
    size_t indexAtPoint(Point p) const;
    // Draws with the layout's top-left at origin; the text is placed in boxWidth by its
    // alignment when the layout had no width limit.
    void draw(GraphicsContext& ctx, Point origin) const;

    // Measures without keeping a layout.
    static Size measure(const AttributedString& text, Size box, int maxLines = 0);

private:
    struct Release {
        void operator()(PangoLayout* layout) const;
    };
    struct Block {
        std::unique_ptr<PangoLayout, Release> layout;
        size_t start = 0;      // of its text in the whole text
        size_t length = 0;     // of its text
        Point offset;          // of its top-left from the layout's
        double bottom = 0;     // of its last kept line, from the layout's top
        size_t firstLine = 0;  // index of its first line in m_lines
        size_t lineCount = 0;  // lines kept
        bool complete = false; // every line of it kept
    };
    struct LineRef {
        PangoLayoutLine* line = nullptr;
        size_t block = 0;
    };

    // A Pango layout of a spent layout, and the attributes of its one run when its list is of
    // them alone (those of a text that the spent layout holds while this one is built).
    struct SpareLayout {
        std::unique_ptr<PangoLayout, Release> layout;
        const Attributes* uniform = nullptr;
        size_t length = 0; // of the text its list was made for
    };
    using Spare = std::vector<SpareLayout>; // the next to use last
    TextLayout(AttributedString text, Size box, int maxLines, const LineBreakMode* lineBreakMode, Spare& spare);
    struct Settings;
    // Lays the text out block by block until it ends or a limit is reached.
    void build(int maxLines, const LineBreakMode* mode, Spare& spare);
    Settings settingsFor(int maxLines, const LineBreakMode* modeOverride) const;
    // Whether the lines kept so far leave no room for a block starting at top.
    bool full(int maxLines, double top) const;
    // A block of part at top, in a spare Pango layout when there is one.
    Block& addBlock(Spare& spare, Range part, double top, const Settings& settings);
    // Keeps the block's lines that fit; block.complete says whether all did.
    void keepLines(Block& block, int maxLines);
    void alignBlocks(TextAlignment alignment);
    // Notes this layout in the owners' figures (+1) or takes it out (-1).
    void count(int sign) const;

    AttributedString m_text;
    Size m_box;
    std::vector<Block> m_blocks;
    std::vector<LineRef> m_lineRefs; // beside m_lines
    std::vector<Line> m_lines;
    Size m_size;
    bool m_hasAttachments = false;
};

} // namespace ui
