// A web page from anywhere: parsed, bounded, laid out by the HTML and CSS engine at a phone's
// width, its first screen drawn and its links looked up.
#include "fuzz/support/FuzzProcess.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/WebDocument.h"
#include "platform/ui/WebSource.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto source = ui::WebSource::parse(lmfuzz::text(data, size));
    ui::WebDocument::Input input;
    input.head = source.head;
    input.body = source.body;
    input.baseURL = "http://course.example.test/intro/";
    input.fitImages = size % 2 == 0;
    // Stylesheets the page links read as the page itself: CSS parsing is fuzzed as well.
    for (const std::string& href : source.stylesheets)
        input.stylesheets["http://course.example.test/intro/" + href] = std::string(lmfuzz::text(data, size));
    auto page = ui::WebDocument::build(input);
    ui::ImageRenderer renderer({375, 667}, false, 1);
    page->draw(renderer.context(), {0, 0, 375, 667});
    for (double y = 0; y < 667; y += 97)
        page->linkAt({187, y});
    return 0;
}
