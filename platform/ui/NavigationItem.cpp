/*
 * Each setter stores its value and then calls the one change handler. The button setters and
 * setChangeHandler also pass that handler to every bar button item held, so a change to any button
 * reaches the same listener.
 */
#include "platform/ui/NavigationItem.h"
#include "platform/core/Assert.h"

namespace ui {

void NavigationItem::setTitle(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_title = title;
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setPrompt(const std::string& prompt)
{
    LM_ASSERT_MAIN();
    m_prompt = prompt;
    changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const
{
    LM_ASSERT_MAIN();
    return m_left.empty() ? nullptr : m_left.front();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    LM_ASSERT_MAIN();
    // A null item empties the list; otherwise the whole list becomes this one item.
    setLeftBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{}, animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    LM_ASSERT_MAIN();
    // Nulls are dropped, so listenToButtons and the readers never meet one.
    std::erase(items, nullptr);
    m_left = std::move(items);
    listenToButtons();
    changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const
{
    LM_ASSERT_MAIN();
    return m_right.empty() ? nullptr : m_right.front();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    LM_ASSERT_MAIN();
    setRightBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{}, animated);
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    LM_ASSERT_MAIN();
    std::erase(items, nullptr);
    m_right = std::move(items);
    listenToButtons();
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    LM_ASSERT_MAIN();
    m_back = std::move(item);
    listenToButtons();
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    LM_ASSERT_MAIN();
    m_hidesBackButton = hides;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool on)
{
    LM_ASSERT_MAIN();
    m_supplementBack = on;
    changed();
}

void NavigationItem::setChangeHandler(std::function<void()> handler)
{
    LM_ASSERT_MAIN();
    m_changed = std::move(handler);
    // Passed on again so every button held calls the new handler.
    listenToButtons();
}

void NavigationItem::listenToButtons()
{
    // Each button gets its own copy of the function; an empty handler gives each button an empty
    // one.
    auto forward = m_changed;
    for (auto* list : {&m_left, &m_right})
        for (auto& b : *list)
            b->setChangeHandler(forward);
    if (m_back)
        m_back->setChangeHandler(forward);
}

void NavigationItem::changed()
{
    // Without a handler a change has no effect beyond the stored value.
    if (m_changed)
        m_changed();
}

} // namespace ui
