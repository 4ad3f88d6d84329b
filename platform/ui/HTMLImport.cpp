/*
 * Parses UTF-8 HTML with libxml2's forgiving HTML parser and walks the resulting tree without
 * recursion, feeding elements and text to a Builder that keeps a stack of inherited Style values.
 * On enter, each element pushes a copy of its parent's style, adjusted by its tag and attributes,
 * and on exit it pops it. Text is appended under the top style, and a new run is recorded only
 * when the style changes. Block elements and br add line breaks. finish trims trailing blanks and
 * turns each run's Style into font, colour, link and underline attributes for
 * AttributedString::fromRuns. Skipped elements are never entered, so nothing beneath them reaches
 * the text.
 */
#include "platform/ui/HTMLImport.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace ui {

namespace {

// Formatting inherited from enclosing elements; equality lets append merge adjacent text with the
// same formatting into one run.
struct Style {
    double size = HTMLImport::kBaseFontSize;
    bool bold = false;
    bool underline = false;
    std::optional<Color> color;
    std::optional<std::string> link;
    bool pre = false;

    bool operator==(const Style&) const = default;
};

// Exact, case-sensitive match of the node's name; a node without a name never matches.
bool is(const xmlNode* node, const char* name)
{
    return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool isAny(const xmlNode* node, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (is(node, n))
            return true;
    return false;
}

// Returns the attribute's value copied into a std::string and frees libxml's buffer; an absent
// attribute gives nullopt.
std::optional<std::string> property(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

// Strips leading and trailing HTML white space; empty or all-blank text gives an empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f") - first + 1);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#rgb", "#rrggbb" or one of the basic colour names.
std::optional<Color> parseColor(std::string text)
{
    text = trimmed(text);
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, uint32_t> names[] = {{"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},
                                                             {"green", 0x008000}, {"blue", 0x0000FF},  {"gray", 0x808080},
                                                             {"grey", 0x808080},  {"orange", 0xFFA500}, {"purple", 0x800080}};
    for (auto [name, rgb] : names)
        if (text == name)
            return Color::hex(rgb);
    // Names are matched first; anything else must be '#' followed by exactly three or six
    // characters, so "#ffff" or "rgb(1,2,3)" yield nullopt.
    if (text.empty() || text[0] != '#' || (text.size() != 4 && text.size() != 7))
        return std::nullopt;
    uint32_t rgb = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            return std::nullopt;
        // In the short form each digit is multiplied by 17 and fills a whole byte, so "#f80" gives
        // 0xFF, 0x88, 0x00, that is 0xFF8800; in the long form each digit shifts in one nibble.
        rgb = text.size() == 4 ? (rgb << 8) | uint32_t(d * 17) : (rgb << 4) | uint32_t(d);
    }
    return Color::hex(rgb);
}

// The "color" declaration of a style attribute.
std::optional<Color> styleColor(const std::string& style)
{
    // Scans the semicolon-separated declarations in order and returns at the first whose trimmed,
    // lower-cased name is "color", even if its value fails to parse; declarations without a colon
    // are passed over.
    size_t at = 0;
    while (at < style.size()) {
        size_t end = style.find(';', at);
        if (end == std::string::npos)
            end = style.size();
        const std::string declaration = style.substr(at, end - at);
        if (auto colon = declaration.find(':'); colon != std::string::npos) {
            std::string name = trimmed(declaration.substr(0, colon));
            for (auto& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name == "color")
                return parseColor(declaration.substr(colon + 1));
        }
        at = end + 1;
    }
    return std::nullopt;
}

// Elements whose content is never shown: the walk neither enters them nor visits their children,
// so their text and any nested markup are dropped.
bool skipped(const xmlNode* node)
{
    return isAny(node, {"head", "script", "style", "title", "noscript", "iframe", "frame", "frameset", "object", "embed",
                        "applet", "template", "img", "svg", "math", "audio", "video", "canvas", "meta", "link", "base",
                        "input", "button", "select", "textarea"});
}

// Elements that start and end on their own line; breakLine keeps nested blocks from piling up
// empty lines.
bool isBlock(const xmlNode* node)
{
    return isAny(node, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "table", "tr", "blockquote", "pre",
                        "section", "article", "header", "footer", "nav", "aside", "dl", "dt", "dd", "hr", "form", "address",
                        "figure", "figcaption", "main", "center"});
}

// Accumulates plain text plus a list of (start offset, Style) runs; m_styles mirrors the chain of
// entered elements not yet exited and stays balanced only through paired enter and exit calls.
class Builder {
public:
    void enter(const xmlNode* node)
    {
        // Starts from the enclosing style so formatting nests: bold text inside a link stays a
        // link.
        Style style = m_styles.empty() ? Style{} : m_styles.back();
        if (isBlock(node))
            breakLine();
        if (is(node, "br"))
            newline();
        if (isAny(node, {"b", "strong", "th"}))
            style.bold = true;
        if (is(node, "u") || is(node, "ins"))
            style.underline = true;
        if (is(node, "pre"))
            style.pre = true;
        // h1 to h6 map to 24 down to 8 points, always bold.
        static const double headings[] = {24, 18, 14, 12, 10, 8};
        for (int level = 1; level <= 6; ++level)
            if (is(node, ("h" + std::to_string(level)).c_str())) {
                style.size = headings[level - 1];
                style.bold = true;
            }
        if (is(node, "font"))
            if (auto color = property(node, "color"))
                if (auto parsed = parseColor(*color))
                    style.color = parsed;
        // Checked after <font color>, so a style attribute's colour wins on the same element.
        if (auto css = property(node, "style"))
            if (auto parsed = styleColor(*css))
                style.color = parsed;
        // An empty or all-blank href makes neither a link nor an underline.
        if (is(node, "a"))
            if (auto href = property(node, "href"); href && !trimmed(*href).empty()) {
                style.link = trimmed(*href);
                style.underline = true;
            }
        // Pushed before the bullet and the cell tab, so both take the new element's style.
        m_styles.push_back(std::move(style));
        if (is(node, "li"))
            append("• ");
        // A cell that follows another on the same line is separated by a tab; the first cell of a
        // row follows the row's line break and gets none.
        if (isAny(node, {"td", "th"}) && !m_text.empty() && m_text.back() != '\n')
            append("\t");
    }

    void exit(const xmlNode* node)
    {
        if (!m_styles.empty())
            m_styles.pop_back();
        if (isBlock(node))
            breakLine();
    }

    void text(const char* content)
    {
        if (!content)
            return;
        // Preformatted text keeps every space and line break as written.
        if (!m_styles.empty() && m_styles.back().pre) {
            append(content);
            return;
        }
        std::string collapsed;
        // White space after a space, after a line break or at the very start is dropped: with the
        // text ending in "x", the content "  a \n b" appends " a b".
        bool blank = !m_text.empty() && (m_text.back() == ' ' || m_text.back() == '\n');
        if (m_text.empty())
            blank = true;
        for (const char* p = content; *p; ++p) {
            const bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f';
            if (space) {
                if (!blank)
                    collapsed += ' ';
                blank = true;
            } else {
                collapsed += *p;
                blank = false;
            }
        }
        append(collapsed);
    }

    AttributedString finish()
    {
        // Trailing blanks and line breaks show nothing.
        size_t end = m_text.size();
        while (end > 0 && (m_text[end - 1] == '\n' || m_text[end - 1] == ' '))
            --end;
        m_text.resize(end);
        std::vector<std::pair<size_t, Attributes>> runs;
        // Only runs that start before the trimmed end are kept.
        for (const auto& [start, style] : m_runs)
            if (start < end)
                runs.emplace_back(start, attributesOf(style));
        return AttributedString::fromRuns(std::move(m_text), std::move(runs));
    }

private:
    void newline() { append("\n"); }
    void breakLine()
    {
        // Adds a break only when the text does not already end with one, so nested blocks give a
        // single line break and leading blocks give none.
        if (!m_text.empty() && m_text.back() != '\n')
            newline();
    }

    void append(const std::string& piece)
    {
        if (piece.empty())
            return;
        // Text outside every element uses the default style.
        const Style& style = m_styles.empty() ? m_base : m_styles.back();
        // A run opens only when the style differs from the last run's, so consecutive pieces in
        // equal styles share one run.
        if (m_runs.empty() || !(m_runs.back().second == style))
            m_runs.emplace_back(m_text.size(), style);
        m_text += piece;
    }

    static Attributes attributesOf(const Style& style)
    {
        Attributes attrs;
        attrs[attr::Font] = style.bold ? Font::boldSystemFont(style.size) : Font::systemFont(style.size);
        // Links default to the link colour and other text to black; an explicit colour overrides
        // either.
        if (style.link) {
            attrs[attr::Link] = *style.link;
            attrs[attr::ForegroundColor] = style.color.value_or(HTMLImport::linkColor());
        } else
            attrs[attr::ForegroundColor] = style.color.value_or(Color::black());
        if (style.underline)
            attrs[attr::Underline] = 1;
        return attrs;
    }

    std::string m_text;
    std::vector<std::pair<size_t, Style>> m_runs;
    std::vector<Style> m_styles;
    Style m_base;
};

} // namespace

AttributedString HTMLImport::attributedString(std::string_view html)
{
    // xmlInitParser runs once per process before any parse, so concurrent first calls do not race
    // on libxml's global setup.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    // Cuts at kMaxBytes, then steps back over UTF-8 continuation bytes (10xxxxxx), so the cut
    // never splits a character.
    if (html.size() > kMaxBytes) {
        size_t cut = kMaxBytes;
        while (cut > 0 && (static_cast<unsigned char>(html[cut]) & 0xC0) == 0x80)
            --cut;
        html = html.substr(0, cut);
    }
    if (html.empty())
        return {};
    // No network access, no error or warning output, recovery from malformed markup, and compact
    // text nodes.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_COMPACT;
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options);
    if (!doc)
        return {};

    Builder builder;
    // Walked without recursion, so no depth of nesting can exhaust the stack.
    const xmlNode* root = reinterpret_cast<const xmlNode*>(doc);
    const xmlNode* node = root->children;
    while (node) {
        bool descend = false;
        // Skipped elements, comments and other node kinds contribute nothing and are not descended
        // into.
        if (node->type == XML_ELEMENT_NODE && !skipped(node)) {
            builder.enter(node);
            descend = node->children != nullptr;
            // An element with no children is closed at once, so an empty block such as <p></p>
            // still breaks the line.
            if (!descend)
                builder.exit(node);
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            builder.text(reinterpret_cast<const char*>(node->content));

        if (descend) {
            node = node->children;
            continue;
        }
        // With no next sibling, the walk climbs and closes each ancestor element on the way, until
        // one has a next sibling or the root is reached.
        while (node && node != root && !node->next) {
            node = node->parent;
            if (node && node != root && node->type == XML_ELEMENT_NODE)
                builder.exit(node);
        }
        node = (node && node != root) ? node->next : nullptr;
    }
    // The document is freed before finish, because the builder holds its own copies of all text.
    xmlFreeDoc(doc);
    return builder.finish();
}

} // namespace ui
