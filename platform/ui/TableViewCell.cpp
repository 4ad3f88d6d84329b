/*
 * Implements a table cell: a content view holding lazily made labels and an image, an accessory at
 * the right, a delete button beneath the content, and a hairline separator. Selection and
 * highlight state live in m_selection, and updateSelectionLook turns them into the selected
 * background and highlighted subviews. A negative swipe offset slides the content and accessory
 * left, uncovering the delete button, whose width equals that offset. layoutSubviews places the
 * accessory, content, delete button and separator first, then arranges the labels inside the
 * content view by cell style. prepareForReuse returns selection, editing, swipe, alpha and
 * visibility to their resting state.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {
// This is the padding around the image, the labels and the accessory, and it is added on both
// sides of the delete button's title.
constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 38; // the strip the standard accessory takes at the right
const Color kSelectedBackground = Color::hex(0xD9D9D9);
const Color kDetailGray = Color::hex(0x8E8E93);

// The chevron or tick drawn for the standard accessories.
class AccessoryIndicator : public View {
public:
    // The indicator takes no touches, so taps on it reach the cell.
    AccessoryIndicator() { setUserInteractionEnabled(false); }
    void setType(TableViewCellAccessoryType type)
    {
        m_type = type;
        // The drawn shape depends on the type, so it must be redrawn.
        setNeedsDisplay();
    }
    void drawRect(GraphicsContext& ctx, const Rect& r) override
    {
        ctx.setLineWidth(2);
        ctx.beginPath();
        // A disclosure accessory draws a chevron pointing right in a fixed colour; anything else
        // draws a tick in the tint colour. The 1-point insets keep the 2-wide stroke inside the
        // rect.
        if (m_type == TableViewCellAccessoryType::DisclosureIndicator) {
            ctx.setStrokeColor(Color::hex(0xC7C7CC));
            ctx.moveTo({r.minX() + 1, r.minY() + 1});
            ctx.lineTo({r.maxX() - 1.5, r.midY()});
            ctx.lineTo({r.minX() + 1, r.maxY() - 1});
        } else {
            ctx.setStrokeColor(tintColor());
            ctx.moveTo({r.minX() + 1, r.midY()});
            ctx.lineTo({r.minX() + r.width() * 0.4, r.maxY() - 1});
            ctx.lineTo({r.maxX() - 1, r.minY() + 1});
        }
        ctx.strokePath();
    }

private:
    TableViewCellAccessoryType m_type = TableViewCellAccessoryType::None;
};
} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44})
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    View::setBackgroundColor(Color::white());
    // The content view starts at the cell's bounds; layoutSubviews resizes it for the accessory
    // and the swipe.
    m_contentView = std::make_shared<View>(bounds());
    addSubview(m_contentView);
    m_separator = std::make_shared<View>();
    m_separator->setUserInteractionEnabled(false);
    // The separator stays hidden until setSeparator shows it.
    m_separator->setHidden(true);
    addSubview(m_separator);
}

std::shared_ptr<Label> TableViewCell::textLabel()
{
    LM_ASSERT_MAIN();
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>();
        // Value2 uses a small, right-aligned, tinted title; the other styles use 17.
        m_textLabel->setFont(Font::systemFont(m_style == TableViewCellStyle::Value2 ? 12 : 17));
        if (m_style == TableViewCellStyle::Value2) {
            m_textLabel->setTextColor(Color::systemTint());
            m_textLabel->setTextAlignment(TextAlignment::Right);
        }
        // A label made while the cell is lit starts highlighted to match.
        m_textLabel->setHighlighted(m_selection.isLit());
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel()
{
    LM_ASSERT_MAIN();
    // The Default style has no detail label, so callers get null.
    if (m_style == TableViewCellStyle::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = std::make_shared<Label>();
        switch (m_style) {
        case TableViewCellStyle::Value1:
            m_detailTextLabel->setFont(Font::systemFont(17));
            m_detailTextLabel->setTextColor(kDetailGray);
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            m_detailTextLabel->setFont(Font::systemFont(15));
            break;
        default:
            m_detailTextLabel->setFont(Font::systemFont(12));
            break;
        }
        m_detailTextLabel->setHighlighted(m_selection.isLit());
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

std::shared_ptr<ImageView> TableViewCell::imageView()
{
    LM_ASSERT_MAIN();
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        m_imageView->setContentMode(ContentMode::ScaleAspectFit);
        // The image goes in at index 0 so the labels are drawn over it.
        m_contentView->insertSubview(m_imageView, 0);
        setNeedsLayout();
    }
    return m_imageView;
}

std::shared_ptr<View> TableViewCell::selectedBackgroundView()
{
    LM_ASSERT_MAIN();
    // The grey background is made on first request and then kept.
    if (!m_selection.selectedBackgroundView()) {
        auto view = std::make_shared<View>();
        view->setBackgroundColor(kSelectedBackground);
        setSelectedBackgroundView(view);
    }
    return m_selection.selectedBackgroundView();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    m_selection.setSelectedBackgroundView(std::move(view));
    updateSelectionLook();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    LM_ASSERT_MAIN();
    m_selectionStyle = style;
    updateSelectionLook();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    LM_ASSERT_MAIN();
    // The same type returns early, so the indicator is not rebuilt.
    if (type == m_accessoryType)
        return;
    m_accessoryType = type;
    if (type == TableViewCellAccessoryType::None) {
        if (m_standardAccessory)
            m_standardAccessory->removeFromSuperview();
        m_standardAccessory.reset();
    } else {
        if (!m_standardAccessory) {
            m_standardAccessory = std::make_shared<AccessoryIndicator>();
            // The accessory sits above the content view so the content never covers it.
            insertSubviewAbove(m_standardAccessory, m_contentView.get());
        }
        // m_standardAccessory is only ever assigned an AccessoryIndicator in this file, which this
        // cast relies on.
        static_cast<AccessoryIndicator&>(*m_standardAccessory).setType(type);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    // A custom accessory view takes precedence over the standard one in layoutSubviews.
    if (m_accessoryView)
        insertSubviewAbove(m_accessoryView, m_contentView.get());
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    LM_ASSERT_MAIN();
    // The look refreshes only when the selected state actually changed.
    if (m_selection.setSelected(selected))
        updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    LM_ASSERT_MAIN();
    if (m_selection.setHighlighted(highlighted))
        updateSelectionLook();
}

void TableViewCell::setEditing(bool editing, bool)
{
    LM_ASSERT_MAIN();
    if (editing == m_editing)
        return;
    m_editing = editing;
    setNeedsLayout();
}

void TableViewCell::updateSelectionLook()
{
    // A selection style of None keeps the cell looking unlit even while selected or highlighted.
    const bool lit = m_selection.isLit() && m_selectionStyle != TableViewCellSelectionStyle::None;
    if (lit)
        selectedBackgroundView(); // the grey default, made when first needed
    m_selection.show(lit);
    // Labels that were never made stay null and are skipped.
    for (auto& label : {m_textLabel, m_detailTextLabel})
        if (label)
            label->setHighlighted(lit);
    if (m_imageView)
        m_imageView->setHighlighted(lit);
}

void TableViewCell::prepareForReuse()
{
    LM_ASSERT_MAIN();
    // Selection is cleared before the look updates, so the cell is drawn unlit.
    m_selection.clear();
    m_editing = false;
    updateSelectionLook();
    // Any uncovered delete button closes, so the reused cell starts at rest.
    setSwipeOffset(0);
    setAlpha(1);
    setHidden(false);
}

void TableViewCell::setSeparator(bool visible, const Color& color, double leftInset)
{
    m_separator->setHidden(!visible);
    m_separator->setBackgroundColor(color);
    // Colour and visibility are set directly; only a changed inset needs a layout.
    if (leftInset != m_separatorInset) {
        m_separatorInset = leftInset;
        setNeedsLayout();
    }
}

void TableViewCell::setSwipeOffset(double offset)
{
    // An unchanged offset returns early.
    if (offset == m_swipeOffset)
        return;
    m_swipeOffset = offset;
    setNeedsLayout();
    // Layout runs at once so each pan step moves the subviews now rather than on the next pass.
    layoutIfNeeded();
}

double TableViewCell::prepareDeleteButton(const std::string& title, std::function<void()> action)
{
    if (!m_deleteButton) {
        m_deleteButton = Button::make();
        m_deleteButton->setBackgroundColor(Color::hex(0xFF3B30));
        m_deleteButton->setTitleColor(Color::white(), ControlState::Normal);
        m_deleteButton->titleLabel()->setFont(Font::systemFont(17));
        // The button sits below the content view, which covers it until the swipe offset uncovers
        // it.
        insertSubviewBelow(m_deleteButton, m_contentView.get());
    }
    m_deleteButton->setTitle(title, ControlState::Normal);
    // The previous action is removed first, because each swipe prepares the button again and the
    // actions would otherwise pile up.
    m_deleteButton->removeActions(ControlEvent::TouchUpInside);
    m_deleteButton->addAction(ControlEvent::TouchUpInside, [action = std::move(action)](Control&) {
        if (action)
            action();
    });
    setNeedsLayout();
    // The width is at least 74; otherwise it is the title's width plus a margin on each side.
    // Example: a title 60 wide gives 90, and one 40 wide gives 74.
    return std::max(74.0, m_deleteButton->sizeThatFits({kUnlimited, kUnlimited}).width + 2 * kMargin);
}

void TableViewCell::layoutSubviews()
{
    View::layoutSubviews();
    const Rect b = bounds();
    m_selection.layout(b);

    // A custom accessory view wins over the standard indicator.
    View* accessory = m_accessoryView ? m_accessoryView.get() : m_standardAccessory.get();
    double contentWidth = b.width();
    if (accessory) {
        // The standard chevron is 8×13 and the tick 14×11; a custom view keeps its own size.
        Size s = m_accessoryView ? m_accessoryView->frame().size : Size{8, 13};
        if (m_accessoryType == TableViewCellAccessoryType::Checkmark && !m_accessoryView)
            s = {14, 11};
        // The content loses at least kAccessoryWidth. Example: a 320-wide cell with the chevron
        // gives max(38, 31) = 38, leaving 282; a 60-wide custom view takes 83, leaving 237.
        contentWidth = std::max(0.0, b.width() - std::max(kAccessoryWidth, s.width + kMargin + 8));
        // The accessory adds the swipe offset so it slides left with the content.
        accessory->setFrame({b.width() - kMargin - s.width + m_swipeOffset, (b.height() - s.height) / 2, s.width, s.height});
    }
    m_contentView->setFrame({m_swipeOffset, 0, contentWidth, b.height()});
    if (m_deleteButton) {
        // Offset -80 gives an 80-wide button flush with the right edge; offset 0 hides it.
        const double w = -m_swipeOffset;
        m_deleteButton->setHidden(w <= 0);
        m_deleteButton->setFrame({b.width() - w, 0, w, b.height()});
    }
    // The separator is one device pixel tall at the main screen's scale.
    const double hairline = 1 / Screen::main().scale();
    m_separator->setFrame({m_separatorInset, b.height() - hairline, std::max(0.0, b.width() - m_separatorInset), hairline});

    // The standard views of the style, inside the content view.
    const Rect c = m_contentView->bounds();
    double x = kMargin;
    if (m_imageView && m_imageView->image()) {
        Size s = m_imageView->sizeThatFits({kUnlimited, kUnlimited});
        // An image taller than the content is scaled down to its height, keeping the aspect ratio.
        // Example: 60×60 in 44 becomes 44×44.
        if (s.height > c.height()) {
            s.width *= c.height() / s.height;
            s.height = c.height();
        }
        m_imageView->setFrame({kMargin, (c.height() - s.height) / 2, s.width, s.height});
        // The labels start one margin right of the image.
        x = kMargin + s.width + kMargin;
    } else if (m_imageView) {
        m_imageView->setFrame({});
    }
    const double right = c.width() - kMargin;
    // A missing or empty label takes no space, so its neighbour can use the whole width.
    auto fit = [](const std::shared_ptr<Label>& l, double width) {
        return l && !l->text().empty() ? l->sizeThatFits({std::max(0.0, width), kUnlimited}) : Size{};
    };
    switch (m_style) {
    case TableViewCellStyle::Default:
        if (m_textLabel)
            m_textLabel->setFrame({x, 0, std::max(0.0, right - x), c.height()});
        break;
    case TableViewCellStyle::Value1: {
        const Size d = fit(m_detailTextLabel, right - x);
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({right - d.width, 0, d.width, c.height()});
        // The title takes what the detail and an 8-point gap leave. Example: right 290, x 15 and a
        // detail 60 wide give a title 207 wide.
        if (m_textLabel)
            m_textLabel->setFrame({x, 0, std::max(0.0, right - d.width - (d.width > 0 ? 8 : 0) - x), c.height()});
        break;
    }
    case TableViewCellStyle::Value2: {
        // The title column has a fixed width, and the detail starts 6 points after it.
        constexpr double kTitleWidth = 67;
        if (m_textLabel)
            m_textLabel->setFrame({x, 0, kTitleWidth, c.height()});
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({x + kTitleWidth + 6, 0, std::max(0.0, right - x - kTitleWidth - 6), c.height()});
        break;
    }
    case TableViewCellStyle::Subtitle: {
        const Size t = fit(m_textLabel, right - x), d = fit(m_detailTextLabel, right - x);
        // The two labels are stacked and centred together vertically; a missing one adds no
        // height.
        const double top = (c.height() - t.height - d.height) / 2;
        if (m_textLabel)
            m_textLabel->setFrame({x, top, std::max(0.0, right - x), t.height});
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({x, top + t.height, std::max(0.0, right - x), d.height});
        break;
    }
    }
}

} // namespace ui
