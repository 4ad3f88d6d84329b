#pragma once

#include "app/kit/WLabelBase.h"

// A plain label drawn into a bitmap, always on its own serial queue ("AsyncDraingQueue").
// Main thread only; see WLabelBase for what drawing copies and cancels.
class WUIlabel : public WLabelBase {
public:
    explicit WUIlabel(const ui::Rect& frame = {}) : WLabelBase(frame) {}

    static std::shared_ptr<core::DispatchQueue> drawingQueue();

protected:
    std::shared_ptr<core::DispatchQueue> displayQueue() const override { return drawingQueue(); }
};
