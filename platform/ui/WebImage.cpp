#include "platform/ui/WebImage.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/PendingWork.h"
#include "platform/core/ProcessState.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"

namespace ui {

namespace {

struct Cache {
    std::shared_ptr<WebImageCache> images = std::make_shared<MemoryWebImageCache>();
    std::shared_ptr<net::OperationQueue> downloads = net::OperationQueue::create(-1);
    std::map<std::string, std::vector<WebImage::Done>> waiting; // one fetch per address at a time
    // What each view asked for last, by address; a view's entry goes once the view is gone.
    struct Want {
        std::weak_ptr<View> view;
        std::string url;
    };
    std::map<const View*, Want> wanted;
    size_t sweepAt = 64; // entries held when the next sweep for gone views runs
};

Cache& cache()
{
    return core::ProcessLocal<Cache>::get();
}

void deliver(const std::string& url, const std::shared_ptr<Image>& image)
{
    auto callbacks = std::move(cache().waiting[url]);
    cache().waiting.erase(url);
    for (auto& cb : callbacks)
        if (cb)
            cb(image);
}

// Notes what view asked for. Gone views' entries are swept once the table doubles since the
// last sweep, so a long run of screens keeps only the views alive and the cost stays linear.
void want(const std::shared_ptr<View>& view, const std::string& url)
{
    auto& c = cache();
    c.wanted[view.get()] = {view, url};
    if (c.wanted.size() < c.sweepAt)
        return;
    std::erase_if(c.wanted, [](const auto& entry) { return entry.second.view.expired(); });
    c.sweepAt = std::max<size_t>(64, 2 * c.wanted.size());
}

bool stillWants(const View* view, const std::string& url)
{
    const auto it = cache().wanted.find(view);
    return it != cache().wanted.end() && it->second.url == url;
}

void fetch(const std::string& url)
{
    auto request = net::HttpRequest::get(url);
    // Far more than any picture the decoder accepts; a larger reply is cut and fails to decode.
    request.maxBodyBytes = 32 << 20;
    auto op = net::HttpOperation::create(request, {net::ReplyKind::Text, {}}, [url](auto& op, auto&, auto& error) {
        std::string body = error ? std::string() : op->responseString();
        // Decoding is slow for large pictures: off the main thread, back on it to deliver.
        core::DispatchQueue::global().async([url, body = std::move(body), store = cache().images, pending = core::PendingWork::start("image decode " + url)] {
            auto image = body.empty() ? nullptr : Image::fromData(body, 2);
            if (image)
                store->storeImage(image, url);
            core::dispatchMainAsync([url, image, pending] { deliver(url, image); });
        });
    });
    cache().downloads->addOperation(op);
}

} // namespace

void WebImage::setCache(std::shared_ptr<WebImageCache> images)
{
    LM_ASSERT_MAIN();
    cache().images = images ? std::move(images) : std::make_shared<MemoryWebImageCache>();
}

void WebImage::setMaxConcurrentDownloads(int count)
{
    LM_ASSERT_MAIN();
    cache().downloads->setMaxConcurrentOperationCount(count);
}

std::shared_ptr<Image> WebImage::cached(const std::string& url)
{
    LM_ASSERT_MAIN();
    return cache().images->memoryImage(url);
}

void WebImage::load(const std::string& url, Done done)
{
    LM_ASSERT_MAIN();
    if (auto image = cached(url)) {
        if (done)
            done(image);
        return;
    }
    auto& waiting = cache().waiting[url];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1)
        return;
    // Slower levels of the cache (files) are read off the main thread; the network comes last.
    core::DispatchQueue::global().async([url, store = cache().images, pending = core::PendingWork::start("image cache read " + url)] {
        auto image = store->cachedImage(url);
        core::dispatchMainAsync([url, image, pending] {
            if (image)
                deliver(url, image);
            else
                fetch(url);
        });
    });
}

void WebImage::setImage(const std::shared_ptr<ImageView>& view, const std::string& url, std::shared_ptr<Image> placeholder)
{
    LM_ASSERT_MAIN();
    if (!view)
        return;
    want(view, url);
    if (url.empty()) {
        view->setImage(std::move(placeholder));
        return;
    }
    view->setImage(cached(url) ? cached(url) : placeholder);
    load(url, core::guarded(view, [v = view.get(), url](std::shared_ptr<Image> image) {
        if (image && stillWants(v, url))
            v->setImage(image);
    }));
}

void WebImage::setBackgroundImage(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                                  std::shared_ptr<Image> placeholder)
{
    LM_ASSERT_MAIN();
    if (!button)
        return;
    want(button, url);
    if (url.empty()) {
        button->setBackgroundImage(std::move(placeholder), state);
        return;
    }
    button->setBackgroundImage(cached(url) ? cached(url) : placeholder, state);
    load(url, core::guarded(button, [b = button.get(), url, state](std::shared_ptr<Image> image) {
        if (image && stillWants(b, url))
            b->setBackgroundImage(image, state);
    }));
}

WebImage::MemoryUse WebImage::memoryUse()
{
    LM_ASSERT_MAIN();
    const auto* memory = dynamic_cast<const MemoryImageCache*>(cache().images.get());
    // The cost is in pixels of four bytes.
    return memory ? MemoryUse{4 * memory->totalCost(), memory->count()} : MemoryUse{};
}

size_t WebImage::viewsTrackedForTesting()
{
    LM_ASSERT_MAIN();
    return cache().wanted.size();
}

} // namespace ui
