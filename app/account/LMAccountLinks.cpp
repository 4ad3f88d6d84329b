/*
 * Keeps one installed links object per process and creates the do-nothing default lazily when none
 * is set.
 */
#include "app/account/LMAccountLinks.h"

#include "platform/core/ProcessState.h"

namespace {

struct Links {
    std::shared_ptr<LMAccountLinks> installed;
};

} // namespace

std::shared_ptr<LMAccountLinks> LMAccountLinks::shared()
{
    auto& links = core::ProcessLocal<Links>::get().installed;
    // This also fills the slot again after setShared(nullptr).
    if (!links)
        links = std::make_shared<LMAccountLinks>();
    return links;
}

void LMAccountLinks::setShared(std::shared_ptr<LMAccountLinks> links) { core::ProcessLocal<Links>::get().installed = std::move(links); }
