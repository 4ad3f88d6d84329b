/*
 * Hands tasks to one serial queue, either queued behind earlier work or awaited until finished;
 * empty tasks are dropped.
 */
#include "app/kit/WThread.h"

WThread::WThread() : m_queue(core::DispatchQueue::serial("WThread")) {}

void WThread::perform(std::function<void()> task, bool waitUntilDone)
{
    if (!task)
        return;
    if (!waitUntilDone)
        m_queue->async(std::move(task));
    else if (isCurrent())
        task();
    else
        m_queue->sync(std::move(task));
}
