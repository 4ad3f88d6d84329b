#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

class TabBar;

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    // Asked before a tap selects a tab.
    virtual bool tabBar_shouldSelectItemAtIndex(TabBar&, int index) { return true; }
    virtual void tabBar_didSelectItemAtIndex(TabBar&, int index) {}
};

// The row of tabs at the bottom of a tab bar controller: one button per item, evenly spread,
// over a background view. A tap on a tab asks the delegate, marks the tab selected and tells
// the delegate; setSelectedIndex marks a tab without telling anyone.
//   bar->setItems({discover, courses, me});  bar->setDelegate(self);
// Main thread only.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    explicit TabBar(const Rect& frame = {});

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    // -1 while nothing is selected.
    int selectedIndex() const { return m_selected; }
    std::shared_ptr<TabBarItem> selectedItem() const;
    void setSelectedIndex(int index);

    void setDelegate(std::weak_ptr<TabBarDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TabBarDelegate> delegate() const { return m_delegate.lock(); }

    // Behind the tabs, filling the bar; owners add decorations (a hairline) to it.
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<Image>& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(std::shared_ptr<Image> image);
    // The default title colour of the selected tab and of the others.
    const Color& tintColor() const { return m_tint; }
    void setTintColor(const Color& color);
    const Color& unselectedItemTintColor() const { return m_unselectedTint; }
    void setUnselectedItemTintColor(const Color& color);

    // The button showing an item (null for a bad index): where a tap on the tab lands.
    std::shared_ptr<View> buttonAtIndex(int index) const;
    // A tap on a tab, as the user makes it: asks the delegate, selects, tells the delegate.
    void tapItemAtIndex(int index);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

private:
    void rebuild();
    void refresh();

    std::vector<std::shared_ptr<TabBarItem>> m_items;
    std::vector<std::shared_ptr<View>> m_buttons;
    int m_selected = -1;
    std::weak_ptr<TabBarDelegate> m_delegate;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<Image> m_backgroundImage;
    Color m_tint = Color::systemTint();
    Color m_unselectedTint = Color::gray(0.57);
};

} // namespace ui
