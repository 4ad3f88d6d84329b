/*
 * Keeps the process's pasteboard as data keyed by type, on the main thread. Setting data clears
 * every other type, so only one type is held at a time.
 */
#include "platform/ui/Pasteboard.h"
#include "platform/core/Assert.h"

namespace ui {

Pasteboard& Pasteboard::general()
{
    return core::ProcessLocal<Pasteboard>::get();
}

std::optional<std::string> Pasteboard::data(const std::string& type) const
{
    LM_ASSERT_MAIN();
    auto it = m_items.find(type);
    if (it == m_items.end())
        return std::nullopt;
    return it->second;
}

void Pasteboard::setData(std::string bytes, const std::string& type)
{
    LM_ASSERT_MAIN();
    m_items.clear();
    m_items[type] = std::move(bytes);
}

} // namespace ui
