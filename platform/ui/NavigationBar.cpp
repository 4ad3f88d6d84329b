/*
 * Lays out and draws a navigation bar from a stack of items, of which only the top item is shown.
 * Any change to the stack, to the tint or to an item calls rebuild, which throws away the button
 * and title views and makes them again. layoutSubviews then places them in the bottom content
 * band, the back button and left items from the left edge, right items from the right edge and the
 * title centred between them, with a shadow hung below the bar. hitTest gives a touch to the
 * nearest item among those whose enlarged fingertip area takes it. The bar's look comes from the
 * process-wide appearance when the bar is made.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {
constexpr double kMargin = 8;
constexpr double kSpacing = 8;
// A fingertip: what a bar's button answers to at least, as a phone's bars give.
constexpr Size kMinimumHit{44, 44};
const Color kDefaultBar = Color::gray(0.97);
const Color kHairline = Color::gray(0, 0.3);

// A 12×21 left-pointing chevron, stroked 3 wide in the given colour; it is the back button's
// image.
std::shared_ptr<Image> chevron(const Color& color)
{
    ImageRenderer r({12, 21});
    auto& ctx = r.context();
    ctx.setStrokeColor(color);
    ctx.setLineWidth(3);
    ctx.beginPath();
    ctx.moveTo({10, 1.5});
    ctx.lineTo({2, 10.5});
    ctx.lineTo({10, 19.5});
    ctx.strokePath();
    return r.image();
}

// The title keeps its tint normally, fades to 30% alpha while pressed and turns gray when
// disabled; Done items get the bold font. sizeToFit gives the button its natural size, which
// layout then uses as is.
std::shared_ptr<Button> barButton(const std::string& title, const std::shared_ptr<Image>& image, const Color& tint, bool bold)
{
    auto b = Button::make(ButtonType::System);
    b->setTitle(title, ControlState::Normal);
    b->setTitleColor(tint, ControlState::Normal);
    b->setTitleColor(tint.withAlpha(0.3), ControlState::Highlighted);
    b->setTitleColor(Color::gray(0.6), ControlState::Disabled);
    b->titleLabel()->setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    if (image)
        b->setImage(image, ControlState::Normal);
    b->sizeToFit();
    return b;
}
} // namespace

// Process-local, so only bars made after a change pick it up; each bar copies the values in its
// constructor.
NavigationBar::Appearance& NavigationBar::appearance()
{
    return core::ProcessLocal<Appearance>::get();
}

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame), m_titleLabel(std::make_shared<Label>()), m_shadowView(std::make_shared<ImageView>())
{
    const auto& a = appearance();
    m_backgroundImage = a.backgroundImage;
    m_shadowImage = a.shadowImage;
    m_titleAttributes = a.titleTextAttributes;
    if (a.tintColor)
        m_tintColor = *a.tintColor;
    m_barTintColor = a.barTintColor;
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    // The shadow view only decorates and must not take touches below the bar.
    m_shadowView->setUserInteractionEnabled(false);
    // Applies the copied attributes so the label has its font and colour before any item arrives.
    setTitleTextAttributes(m_titleAttributes);
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const
{
    LM_ASSERT_MAIN();
    return m_items.empty() ? nullptr : m_items.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const
{
    LM_ASSERT_MAIN();
    return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool)
{
    LM_ASSERT_MAIN();
    // Null items are dropped, so every later step can dereference each item.
    std::erase(items, nullptr);
    // Old items lose their change handlers before the list is replaced, so an item that has left
    // the bar no longer rebuilds it.
    listen(false);
    m_items = std::move(items);
    listen(true);
    rebuild();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated)
{
    LM_ASSERT_MAIN();
    if (!item)
        return;
    // Goes through setItems on a copy so the handlers and views are redone in one place.
    auto items = m_items;
    items.push_back(std::move(item));
    setItems(std::move(items), animated);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool animated)
{
    LM_ASSERT_MAIN();
    // An empty stack gives null; otherwise the removed item is returned.
    if (m_items.empty())
        return nullptr;
    auto items = m_items;
    auto top = items.back();
    items.pop_back();
    setItems(std::move(items), animated);
    return top;
}

void NavigationBar::listen(bool on)
{
    std::weak_ptr<View> weak = selfPtr();
    for (auto& item : m_items) {
        if (!on) {
            item->setChangeHandler({});
            continue;
        }
        // Any change to an item rebuilds the whole bar; the handler is wrapped with a weak pointer
        // to the bar.
        item->setChangeHandler(core::guarded(weak, [this] { rebuild(); }));
    }
}

void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_backgroundImage = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setShadowImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_shadowImage = std::move(image);
    setNeedsLayout();
}

void NavigationBar::setTitleTextAttributes(const TextAttributes& attributes)
{
    LM_ASSERT_MAIN();
    m_titleAttributes = attributes;
    m_titleLabel->setFont(attributes.font.value_or(Font::boldSystemFont(17)));
    m_titleLabel->setTextColor(attributes.foregroundColor.value_or(Color::black()));
    setNeedsLayout();
}

void NavigationBar::setTintColor(const Color& color)
{
    LM_ASSERT_MAIN();
    m_tintColor = color;
    rebuild();
}

void NavigationBar::setBarTintColor(std::optional<Color> color)
{
    LM_ASSERT_MAIN();
    m_barTintColor = color;
    setNeedsDisplay();
}

std::shared_ptr<View> NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item)
{
    if (item->customView())
        return item->customView();
    // The item's own tint wins over the bar's tint.
    auto b = barButton(item->title(), item->image(), item->tintColor().value_or(m_tintColor),
                       item->style() == BarButtonItemStyle::Done);
    b->setEnabled(item->isEnabled());
    // A positive item width replaces the fitted width and keeps the fitted height.
    if (item->width() > 0)
        b->setFrame({0, 0, item->width(), b->frame().height()});
    b->addAction(ControlEvent::TouchUpInside, core::guarded(item, [it = item.get()](Control&) { it->perform(); }));
    return b;
}

void NavigationBar::rebuild()
{
    // Every view from the last build is removed first, so nothing from the old top item stays on
    // screen.
    for (auto* list : {&m_leftViews, &m_rightViews})
        for (auto& v : *list)
            v->removeFromSuperview();
    m_leftViews.clear();
    m_rightViews.clear();
    if (m_backButton)
        m_backButton->removeFromSuperview();
    m_backButton.reset();
    if (m_titleView)
        m_titleView->removeFromSuperview();
    m_titleView.reset();

    auto top = topItem();
    // The title label is added only once and is hidden rather than removed while a title view
    // shows.
    if (!m_titleLabel->superview())
        addSubview(m_titleLabel);
    m_titleLabel->setText(top ? top->title() : "");
    m_titleLabel->setHidden(top && top->titleView());
    if (!top) {
        setNeedsLayout();
        return;
    }
    // A back button needs an item below the top one, must not be hidden, and appears beside left
    // items only when the top item asks for that.
    if (auto back = backItem(); back && !top->hidesBackButton() &&
                                (top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton())) {
        const auto& custom = back->backBarButtonItem();
        // The title comes from the item below: its back item's title, else its own title, else
        // "Back".
        const std::string title = custom ? custom->title() : (back->title().empty() ? "Back" : back->title());
        m_backButton = barButton(title, chevron(m_tintColor), m_tintColor, false);
        // Shifts the title 6 points right of the chevron and widens the button by 6: a button
        // fitted to 50 becomes 56.
        m_backButton->setTitleEdgeInsets({0, 6, 0, -6});
        m_backButton->setFrame({0, 0, m_backButton->frame().width() + 6, m_backButton->frame().height()});
        m_backButton->addAction(ControlEvent::TouchUpInside, core::guarded(selfPtr(), [this](Control&) { backTapped(); }));
        addSubview(m_backButton);
    }
    for (auto& item : top->leftBarButtonItems())
        m_leftViews.push_back(viewFor(item));
    for (auto& item : top->rightBarButtonItems())
        m_rightViews.push_back(viewFor(item));
    // Every control grows its touch area to at least 44×44; custom views that are not controls
    // keep their own.
    if (m_backButton)
        m_backButton->setMinimumHitSize(kMinimumHit);
    for (auto* list : {&m_leftViews, &m_rightViews})
        for (auto& v : *list) {
            if (auto control = std::dynamic_pointer_cast<Control>(v))
                control->setMinimumHitSize(kMinimumHit);
            addSubview(v);
        }
    if ((m_titleView = top->titleView()))
        addSubview(m_titleView);
    setNeedsLayout();
}

void NavigationBar::backTapped()
{
    auto top = topItem();
    if (!top)
        return;
    // Keeps the bar alive while the delegate and the pop run; top stays held, so didPopItem still
    // gets the popped item.
    auto keep = selfPtr();
    if (auto d = delegate(); d && !d->navigationBar_shouldPopItem(*this, *top))
        return;
    popNavigationItemAnimated(true);
    if (auto d = delegate())
        d->navigationBar_didPopItem(*this, *top);
}

Size NavigationBar::sizeThatFits(Size size) const
{
    LM_ASSERT_MAIN();
    // The height is always the 44-point content band; the width passes through unchanged.
    return {size.width, kContentHeight};
}

std::shared_ptr<View> NavigationBar::hitTest(Point point, const Event* event)
{
    LM_ASSERT_MAIN();
    auto hit = View::hitTest(point, event);
    // With no hit, or a hit on the bar itself, there are no item areas to choose between.
    if (!hit || hit.get() == this)
        return hit;
    std::shared_ptr<View> nearest;
    double best = 0;
    const auto consider = [&](const std::shared_ptr<View>& v) {
        if (!v || v->superview().get() != this)
            return;
        // Asks the view itself, so an enlarged hit area can take a point that lies outside its
        // frame.
        auto taken = v->hitTest(convertPoint(point, v.get()), event);
        if (!taken)
            return;
        const Rect f = v->frame();
        // Distance from the point to the frame, zero inside it: a point 3 left and 4 above a frame
        // gives 5.
        const double dx = std::max({f.minX() - point.x, 0.0, point.x - f.maxX()}), dy = std::max({f.minY() - point.y, 0.0, point.y - f.maxY()});
        // Strict less-than means that on a tie the view checked first wins, in the order title
        // view, back button, left items, right items.
        if (!nearest || std::hypot(dx, dy) < best) {
            nearest = taken;
            best = std::hypot(dx, dy);
        }
    };
    consider(m_titleView);
    consider(m_backButton);
    for (const auto* list : {&m_leftViews, &m_rightViews})
        for (const auto& v : *list)
            consider(v);
    return nearest ? nearest : hit;
}

void NavigationBar::layoutSubviews()
{
    View::layoutSubviews();
    const Rect b = bounds();
    const double top = b.maxY() - kContentHeight;
    auto place = [&](View& v, double x) {
        const Size s = v.frame().size;
        // Each view keeps its width, is cut to the band's height and is centred in the band.
        const double h = std::min(s.height, kContentHeight);
        v.setFrame({x, top + (kContentHeight - h) / 2, s.width, h});
    };
    double left = kMargin;
    if (m_backButton) {
        place(*m_backButton, left);
        left += m_backButton->frame().width() + kSpacing;
    }
    for (auto& v : m_leftViews) {
        place(*v, left);
        left += v->frame().width() + kSpacing;
    }
    // Right items are placed from the right edge inward, the first item outermost.
    double right = b.width() - kMargin;
    for (auto& v : m_rightViews) {
        right -= v->frame().width();
        place(*v, right);
        right -= kSpacing;
    }
    // The title centres on the bar, pushed aside by the items when they reach the middle.
    View* title = m_titleView ? m_titleView.get() : m_titleLabel.get();
    Size ts = m_titleView ? m_titleView->frame().size : m_titleLabel->sizeThatFits({kUnlimited, kContentHeight});
    const double room = std::max(0.0, right - left);
    ts.width = std::min(ts.width, room);
    double x = (b.width() - ts.width) / 2;
    // On a 375-wide bar with left at 76 and right at 367, a title 100 wide sits at 137.5; a title
    // 300 wide is cut to 291 and pushed to 76.
    x = std::clamp(x, left, std::max(left, right - ts.width));
    title->setFrame({x, top + (kContentHeight - std::min(ts.height, kContentHeight)) / 2, ts.width,
                     std::min(ts.height, kContentHeight)});

    // A shadow image with an empty size means no shadow at all, so the view is taken away.
    if (m_shadowImage && m_shadowImage->size().isEmpty()) {
        m_shadowView->removeFromSuperview();
        return;
    }
    // Without a shadow image the hairline is one device pixel high: 0.5 points on a 2× screen.
    const double h = m_shadowImage ? m_shadowImage->size().height : 1 / Screen::main().scale();
    // The hairline image is made once and reused by later layouts.
    if (!m_shadowImage && !m_hairline)
        m_hairline = Image::filled(kHairline);
    if (auto shadow = m_shadowImage ? m_shadowImage : m_hairline; m_shadowView->image() != shadow)
        m_shadowView->setImage(shadow);
    // Placed at the bottom edge, so the shadow hangs outside the bar's bounds.
    m_shadowView->setFrame({0, b.maxY(), b.width(), h});
    if (!m_shadowView->superview())
        addSubview(m_shadowView);
}

void NavigationBar::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    // A background image fills the whole bounds and takes the place of the tint.
    if (m_backgroundImage) {
        m_backgroundImage->draw(ctx, bounds());
        return;
    }
    ctx.setFillColor(m_barTintColor.value_or(kDefaultBar));
    ctx.fillRect(bounds());
}

} // namespace ui
