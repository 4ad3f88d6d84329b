#pragma once

#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// Frame geometry of any view, in its parent's coordinates.
namespace Sizes {

double left(const ui::View& v);
void setLeft(ui::View& v, double x);
double top(const ui::View& v);
void setTop(ui::View& v, double y);
double right(const ui::View& v);
void setRight(ui::View& v, double right);
double bottom(const ui::View& v);
void setBottom(ui::View& v, double bottom);
double centerX(const ui::View& v);
void setCenterX(ui::View& v, double x);
double centerY(const ui::View& v);
void setCenterY(ui::View& v, double y);
double width(const ui::View& v);
void setWidth(ui::View& v, double width);
double height(const ui::View& v);
void setHeight(ui::View& v, double height);
ui::Point origin(const ui::View& v);
void setOrigin(ui::View& v, ui::Point origin);
ui::Size size(const ui::View& v);
void setSize(ui::View& v, ui::Size size);

// Fits the view within size: width at most the given one and one point wider than the fit, so
// text measured fractionally is never clipped; height as fitted.
void sizeToFitSize(ui::View& v, ui::Size size);
void w_sizeToFit(ui::View& v);

void removeAllSubviews(ui::View& v);
// The screen whose view holds this one: the first ancestor whose next responder is a view
// controller; null for a view without parent.
std::shared_ptr<ui::ViewController> viewController(const ui::View& v);

// Positions summed up the parent chain: the view's own left (top) and every ancestor's.
double ttScreenX(const ui::View& v);
double ttScreenY(const ui::View& v);
// The same, less the content offset of every scroll view on the way: where the view shows.
double screenViewX(const ui::View& v);
double screenViewY(const ui::View& v);
ui::Rect screenFrame(const ui::View& v);
// Summed left and top from the view up to, not including, ancestor ((0, 0) for the view itself).
ui::Point offsetFromView(const ui::View& v, const ui::View* ancestor);
// The frame carried into each ancestor's coordinates in turn, up to ancestor or the top.
ui::Rect convertFrameToWindow(const ui::View& v, const ui::View* ancestor);

// The view itself or the first match of a depth-first search of its children; null when none.
template <class T>
std::shared_ptr<T> descendantOrSelfWithClass(const std::shared_ptr<ui::View>& v)
{
    if (auto match = std::dynamic_pointer_cast<T>(v))
        return match;
    for (const auto& child : v->subviews())
        if (auto match = descendantOrSelfWithClass<T>(child))
            return match;
    return nullptr;
}
// The view itself or its nearest ancestor of the class; null when none.
template <class T>
std::shared_ptr<T> ancestorOrSelfWithClass(const std::shared_ptr<ui::View>& v)
{
    for (auto view = v; view; view = view->superview())
        if (auto match = std::dynamic_pointer_cast<T>(view))
            return match;
    return nullptr;
}

// Snapshots at the screen's scale; the low-resolution forms at scale 0.5. A rectangle is in the
// view's own coordinates.
std::shared_ptr<ui::Image> imageFromView(ui::View& v);
std::shared_ptr<ui::Image> imageFromViewWithLowResolution(ui::View& v);
std::shared_ptr<ui::Image> imageFromViewInRect(ui::View& v, const ui::Rect& rect);
std::shared_ptr<ui::Image> imageFromViewWithLowResolutionInRect(ui::View& v, const ui::Rect& rect);
std::shared_ptr<ui::Image> imageFromBlurView(ui::View& v);

// The rectangle grown by offset on all four sides (top and bottom, left and right only); an
// empty rectangle gives the zero rectangle.
ui::Rect expandedFrame(const ui::Rect& rect, double offset);
ui::Rect expandedFrame_withVerticalOffset(const ui::Rect& rect, double offset);
ui::Rect expandedFrame_withHorizontalOffset(const ui::Rect& rect, double offset);

} // namespace Sizes
