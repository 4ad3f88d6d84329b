/*
 * One serial drawing queue, made on first call and shared by every label.
 */
#include "app/kit/WUIlabel.h"

std::shared_ptr<core::DispatchQueue> WUIlabel::drawingQueue()
{
    static const auto queue = core::DispatchQueue::serial("AsyncDraingQueue");
    return queue;
}
