/*
 * Turns an HTML page into a bounded copy for the layout engine, plus its title and readable text.
 * WebSource::parse cuts the input at maxBytes on a character boundary, and boundNesting drops
 * deeply nested start and end tags before Gumbo parses. Walker then walks the tree with an
 * explicit stack of Frames. It writes styles and stylesheet links into head, kept elements and
 * escaped text into the body parts, and every unhidden text into rawText. Once a limit is hit it
 * sets truncated and keeps walking only for the text. Body parts are cut between children of plain
 * containers, each part reopening the elements still open, and html() joins head and parts.
 */
#include "platform/ui/WebSource.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace ui {

namespace {

// Elements with no content and no end tag: enter pushes no Frame for them and writes no closeTag.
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
    // Being dropped passes to every descendant through Frame::dropped, so their tags, text and
    // style sheets stay out of the copy, but their text still reaches rawText unless hidesText
    // also applies.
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

// Each of these adds a newline to rawText on entry and on exit, so parse puts its text on lines of
// its own.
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
    // Hiding passes to descendants and keeps their text out of rawText; TITLE text still reaches
    // out.title, because text() checks hidden only for rawText.
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TITLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEMPLATE;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    // Bytewise ASCII lowering; the unsigned char cast keeps bytes above 127 from reaching tolower
    // as negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The element's name as written, for tags the parser does not know; only name characters.
std::string tagName(const GumboElement& e)
{
    // Known tags take Gumbo's normalized name.
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    // Narrows the original text, such as "<x-Card id=1>", to the name alone, giving "x-card"
    // below.
    gumbo_tag_from_original_text(&piece);
    std::string name;
    // At most 32 characters are kept, and only letters, digits and '-'.
    for (size_t i = 0; i < piece.length && name.size() < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(piece.data[i]);
        if (std::isalnum(c) || c == '-')
            name += char(std::tolower(c));
    }
    // A name left empty or not starting with a letter becomes "span", so the written tag is always
    // a plain name.
    return name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) ? "span" : name;
}

void escapeInto(std::string& out, std::string_view text, bool attribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Attribute values are written inside double quotes, so only there must a quote be
        // escaped; NUL bytes are dropped everywhere.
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
            // A space is owed only after some output, and it is written only before a following
            // character, so leading and trailing runs vanish: "  a \n b  " gives "a b".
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
    // Steps back while s[end] is a continuation byte (10xxxxxx), so the cut lands before a lead
    // byte. For "aé" (61 C3 A9) with max 2, s[2] is A9, end becomes 1 and "a" is returned; s[end]
    // exists because s.size() > max.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

// Elements whose end tag a page must write: how deep they stand can be counted from the tags alone.
bool needsEndTag(std::string_view name)
{
    // Only these names move the depth count in boundNesting; other tags pass through unchanged.
    static const std::string_view names[] = {"div", "span", "section", "article", "aside", "nav", "header", "footer", "main",
                                             "blockquote", "ul", "ol", "dl", "table", "form", "center", "font", "b", "i", "u",
                                             "em", "strong", "a", "small", "big", "s", "strike", "sub", "sup", "label", "code",
                                             "tt", "nobr", "q", "cite", "abbr", "mark", "figure", "fieldset", "details", "object"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The parser takes time by the square of how deep elements nest: before it runs, start tags of
// such elements past maxDepth are dropped with their end tags. One pass over the bytes; text,
// comments and the content of scripts and styles stay as they are.
std::string boundNesting(std::string_view html, int maxDepth)
{
    std::string out;
    out.reserve(html.size());
    int depth = 0, dropped = 0;
    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        // No '<' left, or '<' is the last byte: the rest is copied as it stands.
        if (lt == std::string_view::npos || lt + 1 >= html.size()) {
            out += html.substr(i);
            break;
        }
        out += html.substr(i, lt - i);
        // A comment is copied through its "-->", or to the end when unclosed.
        if (html.compare(lt, 4, "<!--") == 0) {
            const size_t end = html.find("-->", lt + 4);
            const size_t stop = end == std::string_view::npos ? html.size() : end + 3;
            out += html.substr(lt, stop - lt);
            i = stop;
            continue;
        }
        const bool closing = html[lt + 1] == '/';
        size_t n = lt + 1 + (closing ? 1 : 0);
        size_t e = n;
        // The name is up to 16 letters or digits after "<" or "</".
        while (e < html.size() && e - n < 16 && std::isalnum(static_cast<unsigned char>(html[e])))
            ++e;
        const size_t gt = html.find('>', e);
        // A '<' with no name after it, or no '>' later, is copied alone and scanning resumes at
        // the next byte, so "a < b" passes untouched.
        if (e == n || gt == std::string_view::npos) {
            out += '<';
            i = lt + 1;
            continue;
        }
        const std::string name = lower(html.substr(n, e - n));
        const std::string_view tag = html.substr(lt, gt + 1 - lt);
        i = gt + 1;
        if (!closing && (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp")) {
            // Raw text: up to its own end tag.
            size_t stop = html.find("</", i);
            // Raw text runs to the first "</" followed by the same name in any case; with none,
            // npos is clamped to the end below.
            while (stop != std::string_view::npos && lower(html.substr(stop + 2, name.size())) != name)
                stop = html.find("</", stop + 2);
            stop = std::min(stop, html.size());
            out += tag;
            out += html.substr(i, stop - i);
            i = stop;
            continue;
        }
        // Names not counted, and self-closing "/>" forms, are copied without touching depth.
        if (!needsEndTag(name) || (!closing && tag.size() > 1 && tag[tag.size() - 2] == '/')) {
            out += tag;
        } else if (!closing) {
            // One depth counter serves all counted names together. Example with maxDepth 2: in
            // "<div><div><div>x</div></div></div>" the third start is dropped (dropped 1), the
            // first end tag is dropped with it, and "<div><div>x</div></div>" remains.
            if (depth >= maxDepth)
                ++dropped;
            else
                ++depth, out += tag;
        } else if (dropped > 0) {
            --dropped;
        } else {
            // A stray end tag at depth 0 is still copied; depth never goes below 0.
            depth = std::max(0, depth - 1);
            out += tag;
        }
    }
    return out;
}

// State of one walk, written straight into out.
struct Walker {
    Walker(const WebSourceLimits& l, WebSource& o) : limits(l), out(o)
    {
        // The first body part exists from the start, so sink is never null.
        out.body.emplace_back();
        sink = &out.body.back();
    }
    const WebSourceLimits& limits;
    WebSource& out;
    std::string rawText;
    // elements counts kept tags against maxElements, textBytes counts body text and style CSS
    // together against maxTextBytes, and images counts img src values against maxImages.
    size_t elements = 0, textBytes = 0, images = 0;
    // Tags written into the current part; split resets it.
    size_t chunkElements = 0;
    std::string* sink = nullptr; // the part of the body being written
    bool full = false; // the laid-out copy is complete; the walk goes on for the text only

    // One per node whose children are being walked; next indexes the child to visit next.
    struct Frame {
        explicit Frame(const GumboNode* n) : node(n) {}
        const GumboNode* node;
        size_t next = 0;
        std::string openTag, closeTag; // empty when the element's tag was left out
        bool inHead = false;
        bool hidden = false;  // inside an element whose text is not shown
        bool dropped = false; // inside an element left out of layout
        // How many kept element tags stand from the root down to this one, checked against
        // maxDepth.
        int depth = 0;
    };

    void attributes(const GumboElement& e, std::string& open)
    {
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            // Names are kept only in lower case and only when made of letters, digits, '-', '_' or
            // ':', so no name can break out of the tag.
            std::string name = lower(a->name);
            // Handlers are scripts; a long value is a way to make layout slow.
            if (name.empty() || name.rfind("on", 0) == 0 || std::strlen(a->value) > limits.maxAttributeBytes)
                continue;
            if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == ':'; }))
                continue;
            // Past maxImages an img keeps its tag but loses its src.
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
        // Everything under head is kept out of the body copy, though its text still counts as
        // read.
        f.inHead = parent.inHead || e.tag == GUMBO_TAG_HEAD;
        if (e.tag == GUMBO_TAG_LINK) {
            const GumboAttribute* rel = gumbo_get_attribute(&e.attributes, "rel");
            const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href");
            // The rel check ignores case; the href is recorded as written and linked from head,
            // and the link element itself never enters the body.
            if (rel && href && lower(rel->value).find("stylesheet") != std::string::npos && !f.dropped && !full &&
                out.stylesheets.size() < limits.maxStylesheets) {
                out.stylesheets.push_back(href->value);
                out.head += "<link rel=\"stylesheet\" href=\"";
                escapeInto(out.head, href->value, true);
                out.head += "\">";
            }
            return;
        }
        // A style's children are never walked as text: it returns without pushing a Frame.
        if (e.tag == GUMBO_TAG_STYLE) {
            if (!f.dropped && !full)
                style(e);
            return;
        }
        // html and body, and elements deeper than maxDepth, lose their own tags, but their
        // children are still walked, so deep content flattens into the nearest kept ancestor.
        bool keepTag = !f.dropped && !full && !f.inHead && f.depth < limits.maxDepth && e.tag != GUMBO_TAG_HTML &&
                       e.tag != GUMBO_TAG_BODY;
        // The element that crosses maxElements is the first left out; from here on only rawText
        // grows.
        if (keepTag && ++elements > limits.maxElements) {
            stop();
            keepTag = false;
        }
        if (keepTag) {
            // The split comes before this tag is written, so this element opens the new part.
            if (chunkElements >= limits.chunkElements && splittable(stack))
                split(stack);
            ++chunkElements;
            const std::string name = tagName(e);
            std::string open = "<" + name;
            attributes(e, open);
            open += '>';
            *sink += open;
            f.openTag = std::move(open);
            if (!isVoid(e.tag))
                f.closeTag = "</" + name + ">";
            ++f.depth;
        }
        if (!isVoid(e.tag))
            stack.push_back(std::move(f));
    }

    // A style's text is CSS, not HTML: escaping would break its selectors. It only must not end
    // its element early. Every part of the page gets every style.
    void style(const GumboElement& e)
    {
        out.head += "<style>";
        for (unsigned i = 0; i < e.children.length; ++i) {
            auto* child = static_cast<const GumboNode*>(e.children.data[i]);
            if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_WHITESPACE)
                continue;
            std::string_view css = child->v.text.text;
            // The budget left is shared with body text; the inner min keeps the subtraction from
            // wrapping once textBytes has passed the limit.
            css = css.substr(0, std::min(css.size(), limits.maxTextBytes - std::min(textBytes, limits.maxTextBytes)));
            textBytes += css.size();
            // Cut at the first "</style" in any case, so the CSS cannot end its element early:
            // "a{}</STYLE><b>" keeps "a{}".
            const size_t end = lower(css).find("</style");
            out.head += css.substr(0, end);
        }
        out.head += "</style>";
    }

    void text(const GumboNode* node, const Frame& parent)
    {
        const std::string_view t = node->v.text.text;
        if (!parent.hidden)
            rawText += t;
        if (full || parent.dropped)
            return;
        // The parent may be the document node, which has no tag.
        const GumboTag tag = parent.node->type == GUMBO_NODE_ELEMENT ? parent.node->v.element.tag : GUMBO_TAG_UNKNOWN;
        if (tag == GUMBO_TAG_TITLE) {
            out.title += t;
            return;
        }
        if (parent.inHead)
            return;
        // Text crossing the budget is cut to the bytes left, at a character boundary, and ends the
        // copy. With a limit of 100, textBytes 95 and a 10-byte text, 5 bytes are written.
        if (textBytes + t.size() > limits.maxTextBytes) {
            const std::string_view part = cutUtf8(t, limits.maxTextBytes - std::min(textBytes, limits.maxTextBytes));
            escapeInto(*sink, part, false);
            stop();
            return;
        }
        textBytes += t.size();
        escapeInto(*sink, t, false);
    }

    // Between children of plain block containers a long page may be cut into parts laid out on
    // their own; inside lists, tables and text the parts would not fit together.
    static bool splittable(const std::vector<Frame>& stack)
    {
        for (const Frame& f : stack) {
            // Frames without a kept, non-void tag (the document, html, body, dropped or too-deep
            // elements) place no constraint.
            if (f.node->type != GUMBO_NODE_ELEMENT || f.closeTag.empty())
                continue;
            switch (f.node->v.element.tag) {
            case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_CENTER:
            case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE:
                break;
            default:
                return false;
            }
        }
        return true;
    }

    // Closes the open elements in this part and opens them again, attributes and all, in the next.
    void split(const std::vector<Frame>& stack)
    {
        // Closing innermost first and reopening outermost first leaves each part balanced on its
        // own.
        for (auto f = stack.rbegin(); f != stack.rend(); ++f)
            *sink += f->closeTag;
        out.body.emplace_back();
        sink = &out.body.back();
        for (const Frame& f : stack)
            *sink += f.openTag;
        chunkElements = 0;
    }

    void stop()
    {
        // Set by either the element or the text limit.
        full = true;
        out.truncated = true;
    }

    void run(const GumboNode* root)
    {
        std::vector<Frame> stack;
        stack.emplace_back(root);
        while (!stack.empty()) {
            // Taken afresh on each pass because enter may grow the stack.
            Frame& top = stack.back();
            const GumboVector* children = top.node->type == GUMBO_NODE_DOCUMENT ? &top.node->v.document.children
                                                                                 : &top.node->v.element.children;
            if (top.next >= children->length) {
                // Elements ending after the copy filled up are listed in the order they end,
                // innermost first, and closed after the walk.
                if (!top.closeTag.empty() && !full)
                    *sink += top.closeTag;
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
            *sink += c;
    }
    // End tags owed by elements that were still open when the copy filled up.
    std::vector<std::string> closers;
};

} // namespace

std::string WebSource::html() const
{
    // The head part first, then the body parts in page order, as one document.
    std::string all = head;
    for (const std::string& part : body)
        all += part;
    return all;
}

WebSource WebSource::parse(std::string_view html, const WebSourceLimits& limits)
{
    WebSource source;
    const std::string_view input = cutUtf8(html, limits.maxBytes);
    // Marked as truncated when the byte cut took anything.
    source.truncated = input.size() < html.size();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // only the tree is wanted; error records would cost memory per fault
    // This pre-parse bound is looser, four times maxDepth and at least 4 (64 for maxDepth 16);
    // Walker holds kept tags to maxDepth itself.
    const std::string bounded = boundNesting(input, std::max(limits.maxDepth, 1) * 4);
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&options, bounded.data(), bounded.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    // When Gumbo gives no tree, the result is empty apart from the truncated flag.
    if (!output)
        return source;
    Walker walker(limits, source);
    walker.run(output->document);
    source.title = collapseSpaces(source.title);
    size_t start = 0;
    const std::string& raw = walker.rawText;
    // Splits rawText at newlines, collapses the spaces on each line, drops empty lines and joins
    // the rest with single newlines. Using "<=" also handles a last line without a newline: "\n
    // Hello \n\n world" gives "Hello\nworld".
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
