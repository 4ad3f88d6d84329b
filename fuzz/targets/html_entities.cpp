// Chat lines and notices with HTML character references.
#include "app/kit/WSLHTMLEntities.h"
#include "fuzz/support/FuzzProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WSLHTMLEntities::convertHTMLtoString(std::string(lmfuzz::text(data, size)));
    return 0;
}
