// HTML from the course site (messages, notices, chat lines) turned into attributed text.
#include "fuzz/support/FuzzProcess.h"
#include "platform/ui/HTMLImport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ui::HTMLImport::attributedString(lmfuzz::text(data, size));
    return 0;
}
