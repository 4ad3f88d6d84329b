/*
 * Fills the sample list once the view loads. The bundled text is read and split into non-empty
 * lines on a global queue. The lines then move to the main thread, where a one-second delay passes
 * before one picture row is built per line. Every step holds the controller only weakly. Each step
 * captures the pending-work token from the refresh start, up to the main-thread step that
 * schedules the delay.
 */
#include "app/kit/WListViewControllerSample.h"

#include <sstream>

#include "app/kit/WImageViewCellItemSample.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/PendingWork.h"

LM_REGISTER_CLASS(ui::ViewController, WListViewControllerSample);

void WListViewControllerSample::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    // Starts a refresh as soon as the view loads, without waiting for the user to pull.
    prlmWrapper()->triggerPullToRefresh();
}

void WListViewControllerSample::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&)
{
    auto weak = weakSelf<WListViewControllerSample>();
    core::DispatchQueue::global().async([weak, pending = core::PendingWork::start("sample list refresh")] {
        std::vector<std::string> lines;
        // A missing resource reads as empty text, which gives no lines and so one empty section.
        std::istringstream text(core::Bundle::main().contentsOfResource("image_sample", "txt").value_or(""));
        for (std::string line; std::getline(text, line);)
            if (!line.empty())
                lines.push_back(line);
        core::dispatchMainAsync([weak, pending, lines = std::move(lines)]() mutable {
            // The pause shows the refresh header at work; it runs on the main clock.
            core::DispatchQueue::mainQueue().after(1, core::guarded(weak, [weak, lines = std::move(lines)] {
                auto self = weak.lock();
                Items rows;
                for (const auto& line : lines)
                    rows.push_back(std::make_shared<WImageViewCellItemSample>(line));
                // Replaces all rows with a single section. The wrapper is told the refresh
                // finished only after the rows are set, and only when it exists.
                self->setItems({WTableSection::make(std::move(rows))});
                if (auto wrapper = self->prlmWrapper())
                    wrapper->didFinishRefreshing();
            }));
        });
    });
}
