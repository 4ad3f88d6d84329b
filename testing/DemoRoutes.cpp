/*
 * Builds the demo route list by reading the pushed and the modal route maps from the main bundle
 * and pairing each pattern with its class name and an opening address. That address comes from a
 * fixed table, or is the bare pattern when the table lacks it; the order detail instead takes the
 * first listed order's id.
 */
#include "testing/DemoRoutes.h"

#include <utility>

#include "demo/DemoPlatform.h"
#include "platform/core/Bundle.h"
#include "platform/core/Json.h"

namespace lmtest {

namespace {

// Each route pattern is paired with an address that names a demo course, lesson or page.
const std::vector<std::pair<std::string, std::string>> kDemoAddresses = {
    {"lm://courseDetail", "lm://courseDetail?courseId=1025"},
    {"lm://download_course", "lm://download_course?courseId=1029"},
    {"lm://webview", "lm://webview?url=https%3A%2F%2Fcourse.example.test%2Fservice%2Fchat&title=Demo"},
    {"lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "lm://live/1025/102503/3"},
    {"lm://category", "lm://category?category=1"},
    {"lm://purchase", "lm://purchase?courseId=1024"},
    {"lm://freeSubmit", "lm://freeSubmit?courseId=1026"},
};

std::string demoAddress(const std::string& pattern)
{
    for (const auto& [route, address] : kDemoAddresses)
        if (route == pattern)
            return address;
    return pattern;
}

} // namespace

std::vector<DemoRoute> demoRoutes(lmdemo::DemoPlatform& demo)
{
    const core::Json orders = demo.orders().orders();
    // With no orders, the order detail's address ends in an empty orderId.
    const std::string newest = orders.empty() ? std::string() : core::asText(core::at(orders[0], "orderId"));
    std::vector<DemoRoute> all;
    for (const char* map : {"URLMap", "ModalURLMap"}) {
        const auto table = core::Bundle::main().propertyList(map);
        // A map that is missing or is not an object adds no routes.
        if (table && table->is_object())
            for (const auto& [pattern, cls] : table->items())
                all.push_back({pattern, core::asText(cls),
                               pattern == "lm://order_detail" ? pattern + "?orderId=" + newest : demoAddress(pattern)});
    }
    return all;
}

} // namespace lmtest
