#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace litehtml {
class document;
}

namespace ui {

class GraphicsContext;
class Image;
class WebContainer;

// One page laid out by the HTML and CSS engine at one width: text through Pango, boxes, borders,
// list markers and images through cairo, on a user-agent stylesheet close to a phone browser's.
// It fetches nothing: the stylesheets and images it may use are handed in, keyed by absolute
// address, and what it asked for and lacked is listed for the owner to fetch and build again.
//   WebDocument::Input in{source.head, source.body, "https://course.example.test/about"};
//   auto page = WebDocument::build(in);   ... page->draw(ctx, visible); page->linkAt(tap) ...
// Built on any thread; afterwards it belongs to one thread at a time (drawing and link lookups
// change no layout).
class WebDocument {
public:
    struct Input {
        // Bounded already (WebSource): the styles, and the body in parts laid out one under another.
        std::string head;
        std::vector<std::string> body;
        std::string baseURL;
        double width = 375;
        double viewportHeight = 667;
        // Images no wider than their container, aspect kept.
        bool fitImages = false;
        std::map<std::string, std::string> stylesheets;
        // A null image is one that cannot be had: it takes the size its attributes give.
        std::map<std::string, std::shared_ptr<Image>> images;
        size_t maxImages = 64;
    };

    static std::shared_ptr<WebDocument> build(const Input& input);
    ~WebDocument();

    // The laid-out size: at least the width given, wider when the page will not fit.
    Size size() const;
    void draw(GraphicsContext& ctx, const Rect& visible) const;
    // The absolute address of the link under a point of the page, if any.
    std::optional<std::string> linkAt(Point point) const;
    // Addresses the page wanted and the input lacked, in page order.
    const std::vector<std::string>& missingImages() const;
    const std::vector<std::string>& missingStylesheets() const;

private:
    WebDocument() = default;
    struct Part {
        std::shared_ptr<litehtml::document> document;
        double top = 0, height = 0;
    };
    Input m_input;
    std::unique_ptr<WebContainer> m_container;
    std::vector<Part> m_parts;
    Size m_size;
    size_t m_imageBytes = 0; // of the pictures m_input holds
};

} // namespace ui
