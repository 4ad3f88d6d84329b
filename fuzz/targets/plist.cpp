// Property lists (the bundle's files, stored defaults, other apps' archives) and the defaults file.
#include <fstream>

#include "fuzz/support/FuzzProcess.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = lmfuzz::text(data, size);
    if (auto value = core::PropertyList::parse(input))
        core::PropertyList::serialize(*value);
    if (auto archive = core::KeyedArchive::unarchive(input))
        core::KeyedArchive::unarchive(core::KeyedArchive::archive(*archive));

    // A defaults file another run left behind, read as the app reads it at launch.
    const auto file = core::Paths::home() / "fuzz-defaults.plist";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(input.data(), std::streamsize(input.size()));
    core::UserDefaults defaults(file);
    const auto all = defaults.dictionaryRepresentation();
    if (all.is_object())
        for (const auto& [key, value] : all.items()) {
            defaults.stringForKey(key);
            defaults.integerForKey(key);
            defaults.dateForKey(key);
            defaults.dataForKey(key);
        }
    defaults.setObject("changed", "fuzz");
    return 0;
}
