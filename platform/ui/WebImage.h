#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Button;
class Image;
class ImageView;

// Images by address: fetched through the HTTP client, decoded off the main thread, kept in a
// memory cache, and set on a view only while the view still wants that address.
//   WebImage::setImage(*cover, url, Image::named("banner0"));
// Main thread. A view that is gone when the image arrives is left alone.
class WebImage {
public:
    using Done = std::function<void(std::shared_ptr<Image>)>;

    // Calls done on the main thread with the image, or null when it cannot be had.
    static void load(const std::string& url, Done done);
    static std::shared_ptr<Image> cached(const std::string& url);

    static void setImage(const std::shared_ptr<ImageView>& view, const std::string& url, std::shared_ptr<Image> placeholder = nullptr);
    static void setBackgroundImage(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                                   std::shared_ptr<Image> placeholder = nullptr);
};

} // namespace ui
