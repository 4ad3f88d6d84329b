#pragma once

#include "app/kit/WTableEmptyView.h"

// The empty page of a kit collection: the table's, grey with one centred message.
class WCollectionEmptyView : public WTableEmptyView {
public:
    using WTableEmptyView::WTableEmptyView;
};
