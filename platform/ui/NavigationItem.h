#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Forward.h"

namespace ui {

// What a navigation bar shows while a screen is on top: its title (or a title view), the bar
// buttons on either side, and the back button the next screen up shows to return here.
//   auto item = controller->navigationItem();
//   item->setTitle("我的课程");  item->setRightBarButtonItem(share);
// A bar showing the item rebuilds itself when it changes. Main thread only.
class NavigationItem {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : m_title(std::move(title)) {}
    virtual ~NavigationItem() = default;

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(const std::string& prompt);

    // The single-item accessors read and replace the first of the list.
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    // Shown by the screen above this one instead of a back button titled with this title.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);
    // With left items, whether the back button still shows (before them).
    bool leftItemsSupplementBackButton() const { return m_supplementBack; }
    void setLeftItemsSupplementBackButton(bool on);

    // The bar showing the item listens here (one listener: the item is on one bar at a time).
    void setChangeHandler(std::function<void()> handler);

private:
    void changed();
    void listenToButtons();

    std::string m_title;
    std::shared_ptr<View> m_titleView;
    std::string m_prompt;
    std::vector<std::shared_ptr<BarButtonItem>> m_left, m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBackButton = false;
    bool m_supplementBack = false;
    std::function<void()> m_changed;
};

} // namespace ui
