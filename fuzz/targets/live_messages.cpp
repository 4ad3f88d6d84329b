// What the live class pushes (arrays of chat and control elements) and the chat lines in them:
// each element read as the live screen reads it, its text rendered with emoji and links.
#include "app/live/LMChatCellItem.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/core/Json.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(lmfuzz::text(data, size));
    LMChatHistoryCellItem::matchEmoji(text);
    LMChatHistoryCellItem::render(text);
    LMChatHistoryCellItem::linkAllowed(text);
    const auto elements = core::parseJson(text);
    if (!elements)
        return 0;
    WObject::arrayWithDicionaryArray<LMChatCellItem>(*elements);
    WObject::create<LMChatCellItem>(*elements);
    WObject::arrayWithDicionaryArray<LMChatHistoryCellItem>(*elements);
    return 0;
}
