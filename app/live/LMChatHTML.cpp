/*
 * Converts chat HTML into attributed text in one forward scan. LMChatAttributedHTML finds each '<'
 * ... '>' pair and passes the text between tags to Builder::text. It maps br, block tags, a,
 * script and style to Builder calls and drops every other tag. Builder collects plain text in
 * m_out, collapsing whitespace runs, and records each link as a byte range of m_out while the link
 * is open. finish then closes any open link, trims trailing newlines and styles each recorded
 * range. LMChatLinkAllowed decides which href targets become links.
 */
#include "app/live/LMChatHTML.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/kit/WSLHTMLEntities.h"

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127, such as UTF-8 continuation bytes, from
    // reaching tolower as negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value of one attribute inside a tag's text (after its name), quoted or bare.
std::string attributeValue(std::string_view tag, std::string_view name)
{
    // Walks name[=value] pairs left to right and returns the first whose lowercased key equals
    // name, so name must already be lowercase. Example: for ' HREF = "a b" x', key 'href' yields
    // 'a b'.
    size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/'))
            ++i;
        const size_t nameStart = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        const std::string key = lower(tag.substr(nameStart, i - nameStart));
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        std::string_view value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && isSpace(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i++];
                // An unclosed quote takes the rest of the tag as the value and ends the scan.
                const size_t end = tag.find(quote, i);
                value = tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
                i = end == std::string_view::npos ? tag.size() : end + 1;
            } else {
                const size_t start = i;
                // A bare value runs to the next whitespace; the tag text never contains '>', so
                // that cannot end it.
                while (i < tag.size() && !isSpace(tag[i]))
                    ++i;
                value = tag.substr(start, i - start);
            }
        }
        if (key == name)
            return std::string(value);
        // Forces progress whenever a pass consumed nothing, so the scan cannot stall on one
        // position.
        if (key.empty() && i == nameStart)
            ++i;
    }
    return {};
}

class Builder {
public:
    void text(std::string_view raw)
    {
        // Entities are decoded before whitespace is collapsed, so an encoded space or newline
        // collapses too; a failed decode contributes no text.
        const std::string decoded = WSLHTMLEntities::convertHTMLtoString(std::string(raw)).value_or("");
        for (char c : decoded) {
            if (isSpace(c)) {
                m_pendingSpace = true;
                continue;
            }
            // A pending space is written only between visible characters on one line: never at the
            // very start, never right after a newline, never at the end. Example: '  a \n b '
            // becomes 'a b'.
            if (m_pendingSpace && !m_out.empty() && m_out.back() != '\n')
                m_out += ' ';
            m_pendingSpace = false;
            m_out += c;
        }
    }
    void lineBreak()
    {
        m_out += '\n';
        m_pendingSpace = false;
    }
    void paragraph()
    {
        // Adds at most one newline, so adjacent block tags such as '</p><p>' do not stack blank
        // lines, and a leading block tag adds nothing.
        if (!m_out.empty() && m_out.back() != '\n')
            lineBreak();
        m_pendingSpace = false;
    }
    void openLink(std::string target)
    {
        // Closing first means a nested or unclosed <a> ends the previous link here rather than
        // overlapping it; a disallowed target leaves no link open, so its text stays plain.
        closeLink();
        if (LMChatLinkAllowed(target)) {
            m_linkTarget = std::move(target);
            m_linkStart = m_out.size();
        }
    }
    void closeLink()
    {
        // An anchor that produced no text records nothing.
        if (!m_linkTarget.empty() && m_out.size() > m_linkStart)
            m_links.push_back({m_linkStart, m_out.size() - m_linkStart, m_linkTarget});
        m_linkTarget.clear();
    }
    ui::AttributedString finish()
    {
        closeLink();
        // Trimming can leave recorded links reaching past the end; the loop below clips them.
        while (!m_out.empty() && m_out.back() == '\n')
            m_out.pop_back();
        ui::AttributedString result(m_out);
        for (const auto& link : m_links) {
            // Clips each range to the trimmed text, and a link starting at or past the end gets
            // length 0 and is skipped. Example: m_out of 10 bytes and link {8, 4} gives min(4, 10
            // - 8) = 2, so {8, 2}.
            const ui::Range range{link.start, std::min(link.length, m_out.size() - std::min(link.start, m_out.size()))};
            if (range.length == 0)
                continue;
            result.addAttribute(ui::attr::Link, link.target, range);
            result.addAttribute(ui::attr::ForegroundColor, ui::Color::hex(0x0000EE), range);
            result.addAttribute(ui::attr::Underline, 1, range);
        }
        return result;
    }

private:
    // A link as a byte offset and length in m_out, plus its target.
    struct Link {
        size_t start, length;
        std::string target;
    };
    std::string m_out;
    bool m_pendingSpace = false;
    std::string m_linkTarget;
    size_t m_linkStart = 0;
    std::vector<Link> m_links;
};

} // namespace

bool LMChatLinkAllowed(const std::string& link)
{
    const std::string l = lower(link.substr(0, 8));
    // rfind(prefix, 0) == 0 is a prefix test; 0 marks "no accepted scheme".
    const size_t hostStart = l.rfind("http://", 0) == 0 ? 7 : l.rfind("https://", 0) == 0 ? 8 : 0;
    return hostStart != 0 && link.size() > hostStart && link.find_first_of(" \t\r\n\"<>") == std::string::npos;
}

ui::AttributedString LMChatAttributedHTML(const std::string& html)
{
    Builder out;
    const std::string_view in(html);
    size_t i = 0;
    while (i < in.size()) {
        const size_t open = in.find('<', i);
        if (open == std::string_view::npos) {
            out.text(in.substr(i));
            break;
        }
        out.text(in.substr(i, open - i));
        const size_t close = in.find('>', open + 1);
        if (close == std::string_view::npos) {
            out.text(in.substr(open)); // an unclosed "<" is text
            break;
        }
        // The tag text without its angle brackets; scanning resumes after '>' whatever the tag
        // turns out to be.
        std::string_view tag = in.substr(open + 1, close - open - 1);
        i = close + 1;
        if (tag.starts_with("!") || tag.starts_with("?"))
            continue; // comments, declarations
        const bool closing = tag.starts_with("/");
        if (closing)
            tag.remove_prefix(1);
        size_t nameEnd = 0;
        // The name ends at whitespace or '/', so '<br/>' and '<br class=x>' both give 'br'.
        while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != '/')
            ++nameEnd;
        const std::string name = lower(tag.substr(0, nameEnd));
        // Opening and closing forms alike break the line, as they do for the block tags below.
        if (name == "br") {
            out.lineBreak();
        } else if (name == "p" || name == "div" || name == "li" || name == "tr" || (name.size() == 2 && name[0] == 'h' && std::isdigit(static_cast<unsigned char>(name[1])))) {
            out.paragraph();
        } else if (name == "a") {
            if (closing)
                out.closeLink();
            else
                out.openLink(attributeValue(tag.substr(nameEnd), "href"));
        } else if (!closing && (name == "script" || name == "style")) {
            // Their bodies are never text; skip to the matching end tag (or the end).
            const std::string end = "</" + name;
            // Each '</' is compared case-insensitively with '</script' or '</style' over that
            // prefix's length only.
            size_t at = i;
            while (true) {
                const size_t found = in.find("</", at);
                if (found == std::string_view::npos) {
                    i = in.size();
                    break;
                }
                if (lower(in.substr(found, end.size())) == end) {
                    const size_t gt = in.find('>', found);
                    // Without a closing '>' the rest of the input is dropped.
                    i = gt == std::string_view::npos ? in.size() : gt + 1;
                    break;
                }
                // Steps past this '</' so the next find moves forward.
                at = found + 2;
            }
        }
    }
    return out.finish();
}
