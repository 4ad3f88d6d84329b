#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// The round "back to top" button of the catalogue's lists, hidden until the list is scrolled far
// enough: sized to its image, its right edge on the view's, its bottom `bottomInset` points above
// the view's bottom, and it keeps that corner as the view resizes.
namespace LMScrollToTopButton {

std::shared_ptr<ui::Button> addTo(ui::View& view, double bottomInset, ui::Control::Action action);

} // namespace LMScrollToTopButton
