// Reply texts through the JSON parser and the lenient readers every model uses.
#include "fuzz/support/FuzzProcess.h"
#include "platform/core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = lmfuzz::text(data, size);
    core::leadingInteger(input);
    core::leadingDecimal(input);
    core::textBool(input);
    const auto json = core::parseJson(input);
    if (!json)
        return 0;
    // Every reader runs on the same value whatever its JSON type, so each conversion meets every
    // kind of value.
    const auto read = [](const core::Json& value) {
        core::asText(value);
        core::asInt(value);
        core::asInt64(value);
        core::asDouble(value);
        core::asBool(value);
        core::asDict(value);
        core::asArray(value);
    };
    read(*json);
    // Members are fetched again through core::at by key or by index, which exercises the lookups
    // as well as the iteration.
    if (json->is_object())
        for (const auto& [key, value] : json->items())
            read(core::at(*json, key));
    else if (json->is_array())
        for (size_t i = 0; i < json->size(); ++i)
            read(core::at(*json, i));
    // Round trip: the text serialized from any parsed value is parsed again.
    core::parseJson(core::toJsonText(*json));
    return 0;
}
