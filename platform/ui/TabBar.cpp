/*
 * Builds a row of tab buttons from a list of items and keeps their look in step with the selection
 * and the bar's two tint colours. setItems hooks each item's change handler to refresh, then
 * rebuild makes one private TabBarButton per item and wires its TouchUpInside to tapItemAtIndex.
 * refresh pushes the selected state, images, title attributes and badge into every button and asks
 * for layout. m_items and m_buttons are parallel by index, and m_selected indexes both.
 * layoutSubviews splits the width evenly, and drawRect paints the background image or a flat
 * colour.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Control.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {
// Points from the button's top to its image, and from its bottom up to the title when an image is
// shown.
constexpr double kImageTop = 5;
constexpr double kTitleBottom = 3;
const Color kBarColor = Color::gray(0.97);

// One tab: its background, image and title for the selected or unselected state.
class TabBarButton : public Control {
public:
    TabBarButton(std::shared_ptr<TabBarItem> item, const TabBar& bar)
        : m_item(std::move(item)), m_background(std::make_shared<ImageView>()), m_image(std::make_shared<ImageView>()),
          m_title(std::make_shared<Label>()), m_badge(std::make_shared<Label>())
    {
        // Subviews go in back to front (background, image, title, badge), so the badge draws over
        // the image. None takes touches, so a tap lands on the button itself.
        for (auto& v : std::initializer_list<std::shared_ptr<View>>{m_background, m_image, m_title, m_badge}) {
            v->setUserInteractionEnabled(false);
            addSubview(v);
        }
        m_title->setTextAlignment(TextAlignment::Center);
        m_badge->setTextAlignment(TextAlignment::Center);
        m_badge->setFont(Font::systemFont(11));
        m_badge->setTextColor(Color::white());
        m_badge->setBackgroundColor(Color::red());
        // With the 18-point badge height set in layoutSubviews, this radius makes a circle or a
        // pill.
        m_badge->layer().setCornerRadius(9);
        // Starts unselected; TabBar::rebuild calls refresh right after, which sets the real state.
        update(false, bar);
    }

    const TabBarItem& item() const { return *m_item; }

    void update(bool selected, const TabBar& bar)
    {
        setSelected(selected);
        setEnabled(m_item->isEnabled());
        const unsigned state = selected ? ControlState::Selected : ControlState::Normal;
        m_background->setImage(m_item->backgroundImage(state));
        m_image->setImage(selected ? m_item->selectedImage() : m_item->image());
        const auto attrs = m_item->titleTextAttributes(state);
        m_title->setFont(attrs.font.value_or(Font::systemFont(10)));
        // A colour set on the item wins. Otherwise the selected tab takes the bar's tint and the
        // others take the unselected tint.
        m_title->setTextColor(attrs.foregroundColor.value_or(selected ? bar.tintColor() : bar.unselectedItemTintColor()));
        m_title->setText(m_item->title());
        m_badge->setText(m_item->badgeValue());
        // An empty badge string hides the badge label entirely.
        m_badge->setHidden(m_item->badgeValue().empty());
        setNeedsLayout();
    }

    void layoutSubviews() override
    {
        Control::layoutSubviews();
        const Rect b = bounds();
        m_background->setFrame(b);
        const Offset off = m_item->titlePositionAdjustment();
        const Size ts = m_title->sizeThatFits({b.width(), kUnlimited});
        Size is = m_image->image() ? m_image->image()->size() : Size{};
        // An image taller than the space below kImageTop is squashed to fit; a 49-point bar allows
        // at most 44.
        is.height = std::min(is.height, b.height() - kImageTop);
        m_image->setFrame({(b.width() - is.width) / 2, kImageTop, is.width, is.height});
        // With an image, the title sits kTitleBottom above the bottom edge; without one it is
        // centred. For a bounds height of 49 and a title height of 12, that gives y = 34 with an
        // image and 18.5 without.
        const double titleY = m_image->image() ? b.height() - kTitleBottom - ts.height : (b.height() - ts.height) / 2;
        // The title spans the whole button width with centred text, shifted by the item's title
        // offset.
        m_title->setFrame({off.horizontal, titleY + off.vertical, b.width(), ts.height});
        const Size bs = m_badge->sizeThatFits({kUnlimited, kUnlimited});
        // The badge is at least 18 wide, otherwise its text width plus 5 points on each side. It
        // is centred on the image's right edge, or on the button's middle when there is no image.
        const double bw = std::max(18.0, bs.width + 10);
        m_badge->setFrame({b.midX() + is.width / 2 - bw / 2, 2, bw, 18});
    }

private:
    std::shared_ptr<TabBarItem> m_item;
    std::shared_ptr<ImageView> m_background, m_image;
    std::shared_ptr<Label> m_title, m_badge;
};
} // namespace

TabBar::TabBar(const Rect& frame) : View(frame), m_backgroundView(std::make_shared<View>())
{
    m_backgroundView->setUserInteractionEnabled(false);
    m_backgroundView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_backgroundView->setFrame(bounds());
    addSubview(m_backgroundView);
}

std::shared_ptr<TabBarItem> TabBar::selectedItem() const
{
    LM_ASSERT_MAIN();
    // Null while nothing is selected.
    return m_selected >= 0 && m_selected < int(m_items.size()) ? m_items[size_t(m_selected)] : nullptr;
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items)
{
    LM_ASSERT_MAIN();
    // Handlers on the outgoing items are cleared so that they stop refreshing this bar.
    for (auto& item : m_items)
        item->setChangeHandler({});
    // Null items are dropped, so the items after them shift down in index.
    std::erase(items, nullptr);
    m_items = std::move(items);
    for (auto& item : m_items)
        item->setChangeHandler(core::guarded(selfPtr(), [this] { refresh(); }));
    // A selection past the new end is cleared to -1. One that still fits keeps its number, even if
    // it now names a different item.
    if (m_selected >= int(m_items.size()))
        m_selected = -1;
    rebuild();
}

void TabBar::setSelectedIndex(int index)
{
    LM_ASSERT_MAIN();
    // Any out-of-range index clears the selection. The delegate is not consulted here.
    m_selected = index >= 0 && index < int(m_items.size()) ? index : -1;
    refresh();
}

void TabBar::setBackgroundImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_backgroundImage = std::move(image);
    setNeedsDisplay();
}

void TabBar::setTintColor(const Color& color)
{
    LM_ASSERT_MAIN();
    m_tint = color;
    refresh();
}

void TabBar::setUnselectedItemTintColor(const Color& color)
{
    LM_ASSERT_MAIN();
    m_unselectedTint = color;
    refresh();
}

std::shared_ptr<View> TabBar::buttonAtIndex(int index) const
{
    LM_ASSERT_MAIN();
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)] : nullptr;
}

void TabBar::tapItemAtIndex(int index)
{
    LM_ASSERT_MAIN();
    if (index < 0 || index >= int(m_items.size()) || !m_items[size_t(index)]->isEnabled())
        return;
    // Keeps the bar alive if a delegate callback drops its last other reference.
    auto keep = selfPtr();
    auto d = delegate();
    // A refusal leaves the selection as it was and skips didSelect.
    if (d && !d->tabBar_shouldSelectItemAtIndex(*this, index))
        return;
    setSelectedIndex(index);
    if (d)
        d->tabBar_didSelectItemAtIndex(*this, index);
}

void TabBar::rebuild()
{
    // All buttons are recreated, so no per-button state survives a rebuild.
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto button = std::make_shared<TabBarButton>(m_items[i], *this);
        // i is captured by value, so each button reports its own index.
        button->addAction(ControlEvent::TouchUpInside, core::guarded(selfPtr(), [this, i](Control&) { tapItemAtIndex(int(i)); }));
        m_buttons.push_back(button);
        addSubview(button);
    }
    refresh();
}

void TabBar::refresh()
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        static_cast<TabBarButton&>(*m_buttons[i]).update(int(i) == m_selected, *this);
    setNeedsLayout();
}

Size TabBar::sizeThatFits(Size size) const
{
    LM_ASSERT_MAIN();
    return {size.width, kHeight};
}

void TabBar::layoutSubviews()
{
    View::layoutSubviews();
    const Rect b = bounds();
    m_backgroundView->setFrame(b);
    if (m_buttons.empty())
        return;
    // Each button gets an equal share: a 320-wide bar with 3 tabs gives buttons about 106.67 wide,
    // at x = 0, 106.67 and 213.33.
    const double w = b.width() / double(m_buttons.size());
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFrame({w * double(i), 0, w, b.height()});
}

void TabBar::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    if (m_backgroundImage) {
        m_backgroundImage->draw(ctx, bounds());
        return;
    }
    // A background image replaces the fill entirely; a clear background colour falls back to
    // kBarColor.
    ctx.setFillColor(backgroundColor().isClear() ? kBarColor : backgroundColor());
    ctx.fillRect(bounds());
}

} // namespace ui
