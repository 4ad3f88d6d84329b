#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// How much of a page the web view lays out. A page is outside input: whatever it holds, the
// document handed to layout stays within these, so any page opens in bounded time and memory
// and shows its beginning.
struct WebSourceLimits {
    size_t maxBytes = 4 << 20;      // of the HTML parsed; the rest is cut off
    int maxDepth = 40;              // elements nested deeper lose their tag, keep their content
    size_t maxElements = 20000;     // laid out; the page ends after them
    size_t maxTextBytes = 512 << 10; // of text laid out
    size_t maxImages = 64;          // later images lose their address
    size_t maxStylesheets = 8;      // linked ones fetched; later links are dropped
    size_t maxAttributeBytes = 4096; // a longer attribute value is dropped
    size_t chunkElements = 500;     // a long body is laid out in parts of about this many
};

// A page's HTML read once with an HTML5 parser, in one linear pass that never recurses, into
// what the web view needs: a bounded, well-formed copy for layout (no scripts, frames or
// plug-ins), its title, its text, and the stylesheets it links. The copy is its styles (head)
// and its body in parts: a long page is cut between blocks, each part well-formed with the
// elements around it opened again, so that layout and drawing can take one part at a time.
//   auto source = WebSource::parse(html);  ... source.html, source.stylesheets ...
// Any thread.
class WebSource {
public:
    static WebSource parse(std::string_view html, const WebSourceLimits& limits = {});

    // <style> and stylesheet <link> elements, in page order.
    std::string head;
    // At least one part.
    std::vector<std::string> body;
    // The whole copy as one document.
    std::string html() const;
    // From <title>, entities decoded, spaces collapsed.
    std::string title;
    // The visible text of the whole page (not only the part laid out), one line per block.
    std::string text;
    // The hrefs of <link rel="stylesheet">, in page order, as written.
    std::vector<std::string> stylesheets;
    // Whether layout gets less than the page.
    bool truncated = false;
};

} // namespace ui
