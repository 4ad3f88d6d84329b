// What other apps hand the client: the messaging app's archived message on the pasteboard, read
// when it opens our address, and the addresses social apps return to.
// First line: the address; the rest: the pasteboard's bytes.
#include "app/share/Classes/APIManager/VHAPIManager.h"
#include "app/share/Classes/APIManager/VHApiDelegate.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/core/RunLoop.h"
#include "platform/services/ShareAggregator.h"
#include "platform/ui/Pasteboard.h"

namespace {

struct Sink : VHApiDelegate {
    void onReceiveRequest(VHBaseReq&) override {}
    void onReceiveResponse(VHBaseResp&) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    VHAPIManager::sharedManager().registerApp("vhfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto [url, bytes] = lmfuzz::splitFirstLine(lmfuzz::text(data, size));
    ui::Pasteboard::general().setData(bytes, VHAPIManager::kPasteboardType);
    Sink sink;
    VHAPIManager::sharedManager().handleOpenURL("vhfuzz://" + url, sink);
    VHAPIManager::sharedManager().handleOpenURL(url, sink);
    services::ShareAggregator::shared().handleOpenURL(url);
    core::RunLoop::main().runUntilIdle();
    return 0;
}
