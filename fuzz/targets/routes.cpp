// Addresses that open screens: links in pages and pushes, other apps' open-URL calls. Each is
// matched against the app's route map and its screen made and given the address, as the navigator
// does before showing it.
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigator.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Url.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    static AppDelegate app;
    app.setupURLMap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string url(lmfuzz::text(data, size));
    net::parseURL(url);
    net::resolveURL("https://course.example.test/course/app/", url);
    net::formDecode(url);
    if (const size_t query = url.find('?'); query != std::string::npos)
        net::parseQuery(std::string_view(url).substr(query + 1));
    WNavigator::navigator()->viewControllerForURL(url);
    core::RunLoop::main().runUntilIdle();
    return 0;
}
