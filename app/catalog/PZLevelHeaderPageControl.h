#pragma once

#include "platform/ui/PageControl.h"

// The carousel's dots: the current page's dot is the selected one.
class PZLevelHeaderPageControl : public ui::PageControl {
public:
    using ui::PageControl::PageControl;
    bool isSelectedPage(int page) const { return page == currentPage(); }
};
