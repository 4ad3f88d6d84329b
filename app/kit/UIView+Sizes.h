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
std::shared_ptr<ui::Image> imageFromView(ui::View& v);

} // namespace Sizes
