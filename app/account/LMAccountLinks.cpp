#include "app/account/LMAccountLinks.h"

#include <mutex>

#include "platform/core/ProcessState.h"

namespace {

std::shared_ptr<LMAccountLinks>& slot()
{
    static std::shared_ptr<LMAccountLinks> links;
    static std::once_flag resetHook;
    std::call_once(resetHook, [] { core::ProcessState::onReset([] { links.reset(); }); });
    return links;
}

} // namespace

std::shared_ptr<LMAccountLinks> LMAccountLinks::shared()
{
    auto& links = slot();
    if (!links)
        links = std::make_shared<LMAccountLinks>();
    return links;
}

void LMAccountLinks::setShared(std::shared_ptr<LMAccountLinks> links) { slot() = std::move(links); }
