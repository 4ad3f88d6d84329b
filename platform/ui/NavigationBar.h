#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationBar;

// How a bar draws a text (titles of navigation bars, tab items); unset parts take the default.
struct TextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<Font> font;
};

class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    // Asked when the back button is tapped; false keeps the item (the owner pops it itself).
    virtual bool navigationBar_shouldPopItem(NavigationBar&, NavigationItem&) { return true; }
    virtual void navigationBar_didPopItem(NavigationBar&, NavigationItem&) {}
};

// The bar at the top of a navigation stack: a stack of navigation items, of which the top one
// shows its title (or title view) in the middle, its left items (or a back button to the item
// below) on the left and its right items on the right, in the bottom 44 points of the bar (a
// 64-point bar leaves the status bar's 20 above them). Behind them a background image (or the bar
// tint), and a shadow image hanging under the bottom edge.
//   auto bar = std::make_shared<NavigationBar>(Rect{0, 0, 375, 64});
//   bar->pushNavigationItem(item, false);
// Bars made after a change of appearance() start with it. Main thread only.
class NavigationBar : public View {
public:
    static constexpr double kContentHeight = 44;

    struct Appearance {
        std::shared_ptr<Image> backgroundImage;
        std::shared_ptr<Image> shadowImage;
        TextAttributes titleTextAttributes;
        std::optional<Color> tintColor;
        std::optional<Color> barTintColor;
    };
    // The look every bar takes when it is made; reset with the process state.
    static Appearance& appearance();

    explicit NavigationBar(const Rect& frame = {});

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return m_items; }
    std::shared_ptr<NavigationItem> topItem() const;
    // The item under the top one: the back button's target.
    std::shared_ptr<NavigationItem> backItem() const;
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated);

    void setDelegate(std::weak_ptr<NavigationBarDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<NavigationBarDelegate> delegate() const { return m_delegate.lock(); }

    const std::shared_ptr<Image>& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(std::shared_ptr<Image> image);
    // Null draws the default hairline; a clear image draws nothing.
    const std::shared_ptr<Image>& shadowImage() const { return m_shadowImage; }
    void setShadowImage(std::shared_ptr<Image> image);
    const TextAttributes& titleTextAttributes() const { return m_titleAttributes; }
    void setTitleTextAttributes(const TextAttributes& attributes);
    // The colour of button titles and images.
    const Color& tintColor() const { return m_tintColor; }
    void setTintColor(const Color& color);
    const std::optional<Color>& barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent) { m_translucent = translucent; }

    // The label showing the top item's title (hidden while a title view shows instead).
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    // The back button, when the top item shows one.
    std::shared_ptr<Button> backButton() const { return m_backButton; }

    Size sizeThatFits(Size size) const override;
    // Where the fingertip areas of two buttons meet, the nearer button takes the touch.
    std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr) override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

private:
    // Makes the views for the top item again.
    void rebuild();
    void backTapped();
    std::shared_ptr<View> viewFor(const std::shared_ptr<BarButtonItem>& item);
    void listen(bool on);

    std::vector<std::shared_ptr<NavigationItem>> m_items;
    std::weak_ptr<NavigationBarDelegate> m_delegate;
    std::shared_ptr<Image> m_backgroundImage;
    std::shared_ptr<Image> m_shadowImage;
    std::shared_ptr<Image> m_hairline;
    TextAttributes m_titleAttributes;
    Color m_tintColor = Color::systemTint();
    std::optional<Color> m_barTintColor;
    bool m_translucent = true;

    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_shadowView;
    std::shared_ptr<Button> m_backButton;
    std::vector<std::shared_ptr<View>> m_leftViews, m_rightViews;
    std::shared_ptr<View> m_titleView;
};

} // namespace ui
