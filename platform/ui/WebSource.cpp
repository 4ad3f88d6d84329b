#include "platform/ui/WebSource.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace ui {

namespace {

bool isVoid(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK:
    case GUMBO_TAG_META: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Never laid out: nothing runs, nothing is embedded.
bool isDropped(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET: case GUMBO_TAG_BASE:
    case GUMBO_TAG_META: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
    case GUMBO_TAG_FORM: case GUMBO_TAG_INPUT: case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA:
        return true;
    default:
        return false;
    }
}

bool isBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_BR: case GUMBO_TAG_DIV: case GUMBO_TAG_LI: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_TR: case GUMBO_TAG_TABLE: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_PRE: case GUMBO_TAG_HR: case GUMBO_TAG_DT:
    case GUMBO_TAG_DD: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_MAIN: case GUMBO_TAG_CAPTION:
        return true;
    default:
        return false;
    }
}

// Text that is no one's to read.
bool hidesText(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TITLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEMPLATE;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The element's name as written, for tags the parser does not know; only name characters.
std::string tagName(const GumboElement& e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name;
    for (size_t i = 0; i < piece.length && name.size() < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(piece.data[i]);
        if (std::isalnum(c) || c == '-')
            name += char(std::tolower(c));
    }
    return name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) ? "span" : name;
}

void escapeInto(std::string& out, std::string_view text, bool attribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\0': break;
        default: out += c;
        }
    }
}

std::string collapseSpaces(std::string_view s)
{
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Cuts at a character boundary at most max bytes in.
std::string_view cutUtf8(std::string_view s, size_t max)
{
    if (s.size() <= max)
        return s;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

struct Walker {
    Walker(const WebSourceLimits& l, WebSource& o) : limits(l), out(o) {}
    const WebSourceLimits& limits;
    WebSource& out;
    std::string rawText;
    size_t elements = 0, textBytes = 0, images = 0;
    bool full = false; // the laid-out copy is complete; the walk goes on for the text only

    struct Frame {
        explicit Frame(const GumboNode* n) : node(n) {}
        const GumboNode* node;
        size_t next = 0;
        std::string closeTag; // empty when the element's tag was left out
        bool hidden = false;  // inside an element whose text is not shown
        bool dropped = false; // inside an element left out of layout
        int depth = 0;
    };

    void attributes(const GumboElement& e, std::string& open)
    {
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            std::string name = lower(a->name);
            // Handlers are scripts; a long value is a way to make layout slow.
            if (name.empty() || name.rfind("on", 0) == 0 || std::strlen(a->value) > limits.maxAttributeBytes)
                continue;
            if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == ':'; }))
                continue;
            if (e.tag == GUMBO_TAG_IMG && name == "src" && ++images > limits.maxImages)
                continue;
            open += ' ';
            open += name;
            open += "=\"";
            escapeInto(open, a->value, true);
            open += '"';
        }
    }

    // Opens an element; its children are walked next unless it has none to show.
    void enter(const GumboNode* node, std::vector<Frame>& stack)
    {
        const GumboElement& e = node->v.element;
        const Frame& parent = stack.back();
        Frame f(node);
        f.hidden = parent.hidden || hidesText(e.tag);
        f.dropped = parent.dropped || isDropped(e.tag);
        f.depth = parent.depth;
        if (isBlock(e.tag) && !f.hidden)
            rawText += '\n';
        if (e.tag == GUMBO_TAG_LINK) {
            const GumboAttribute* rel = gumbo_get_attribute(&e.attributes, "rel");
            const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href");
            if (rel && href && lower(rel->value).find("stylesheet") != std::string::npos && !f.dropped && !full &&
                out.stylesheets.size() < limits.maxStylesheets) {
                out.stylesheets.push_back(href->value);
                out.html += "<link rel=\"stylesheet\" href=\"";
                escapeInto(out.html, href->value, true);
                out.html += "\">";
            }
            return;
        }
        bool keepTag = !f.dropped && !full && f.depth < limits.maxDepth && e.tag != GUMBO_TAG_HTML &&
                             e.tag != GUMBO_TAG_HEAD && e.tag != GUMBO_TAG_BODY;
        if (keepTag && ++elements > limits.maxElements) {
            stop();
            keepTag = false;
        }
        if (keepTag) {
            const std::string name = tagName(e);
            std::string open = "<" + name;
            attributes(e, open);
            open += '>';
            out.html += open;
            if (!isVoid(e.tag))
                f.closeTag = "</" + name + ">";
            ++f.depth;
        }
        if (!isVoid(e.tag))
            stack.push_back(std::move(f));
    }

    void text(const GumboNode* node, const Frame& parent)
    {
        const std::string_view t = node->v.text.text;
        if (!parent.hidden)
            rawText += t;
        if (full || parent.dropped)
            return;
        const GumboTag tag = parent.node->type == GUMBO_NODE_ELEMENT ? parent.node->v.element.tag : GUMBO_TAG_UNKNOWN;
        if (tag == GUMBO_TAG_TITLE) {
            out.title += t;
            return;
        }
        if (textBytes + t.size() > limits.maxTextBytes) {
            const std::string_view part = cutUtf8(t, limits.maxTextBytes - std::min(textBytes, limits.maxTextBytes));
            escapeInto(out.html, part, false);
            stop();
            return;
        }
        textBytes += t.size();
        if (tag == GUMBO_TAG_STYLE) {
            // A style's text is CSS, not HTML: escaping would break its selectors. It only must
            // not end its element early.
            std::string css(t);
            const std::string l = lower(css);
            const size_t end = l.find("</style");
            out.html += end == std::string::npos ? css : css.substr(0, end);
            return;
        }
        escapeInto(out.html, t, false);
    }

    void stop()
    {
        full = true;
        out.truncated = true;
    }

    void run(const GumboNode* root)
    {
        std::vector<Frame> stack;
        stack.emplace_back(root);
        while (!stack.empty()) {
            Frame& top = stack.back();
            const GumboVector* children = top.node->type == GUMBO_NODE_DOCUMENT ? &top.node->v.document.children
                                                                                 : &top.node->v.element.children;
            if (top.next >= children->length) {
                if (!top.closeTag.empty() && !full)
                    out.html += top.closeTag;
                else if (!top.closeTag.empty())
                    closers.push_back(top.closeTag);
                if (top.node->type == GUMBO_NODE_ELEMENT && isBlock(top.node->v.element.tag) && !top.hidden)
                    rawText += '\n';
                stack.pop_back();
                continue;
            }
            const GumboNode* child = static_cast<const GumboNode*>(children->data[top.next++]);
            switch (child->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                enter(child, stack);
                break;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                text(child, top);
                break;
            default:
                break;
            }
        }
        // Elements still open when the copy filled up close at its end.
        for (const std::string& c : closers)
            out.html += c;
    }
    std::vector<std::string> closers;
};

} // namespace

WebSource WebSource::parse(std::string_view html, const WebSourceLimits& limits)
{
    WebSource source;
    const std::string_view input = cutUtf8(html, limits.maxBytes);
    source.truncated = input.size() < html.size();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // only the tree is wanted; error records would cost memory per fault
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&options, input.data(), input.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output)
        return source;
    Walker walker(limits, source);
    source.html.reserve(std::min(input.size() + 64, limits.maxTextBytes * 2));
    walker.run(output->document);
    source.title = collapseSpaces(source.title);
    size_t start = 0;
    const std::string& raw = walker.rawText;
    while (start <= raw.size()) {
        size_t nl = raw.find('\n', start);
        if (nl == std::string::npos)
            nl = raw.size();
        const std::string line = collapseSpaces(std::string_view(raw).substr(start, nl - start));
        if (!line.empty()) {
            if (!source.text.empty())
                source.text += '\n';
            source.text += line;
        }
        start = nl + 1;
    }
    return source;
}

} // namespace ui
