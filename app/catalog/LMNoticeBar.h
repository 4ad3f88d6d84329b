#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/catalog/LMMyCourseItem.h"
#include "app/catalog/LMRootNoticeBar.h"
#include "app/kit/WLabel.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

// The live-now reminder bar above the tab bar: "您有<course>正在直播，点击进入", or the number of
// live courses when several are live. It fetches the learner's courses itself, keeps the one live
// course's id and title for the root's tap, and leaves the view when nothing is live or when the
// learner closes it. Only started courses count.
//   auto bar = std::make_shared<LMNoticeBar>(frame);  root->view()->addSubview(bar);  bar->updateNotice();
// Main thread only. Made by class name by the root.
class LMNoticeBar : public LMRootNoticeBar {
public:
    explicit LMNoticeBar(const ui::Rect& frame = {});

    void updateNotice() override;
    std::string courseId() const override { return m_courseId; }
    std::string courseName() const override { return m_courseName; }

    void setNoticeContent(const ui::AttributedString& text);
    // The close button: logs and leaves the view.
    void closeNotice();
    // The courses that are live now, in order.
    static std::vector<std::shared_ptr<LMMyCourseItem>> liveCount(const std::vector<std::shared_ptr<LMMyCourseItem>>& courses);
    // The reminder for the live courses; empty when none is live.
    static ui::AttributedString noticeText(const std::vector<std::shared_ptr<LMMyCourseItem>>& live);

    // Never made: the bar shows no left image.
    const std::shared_ptr<ui::ImageView>& leftImg() const { return m_leftImg; }
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }
    const std::shared_ptr<WLabel>& lessonLabel() const { return m_lessonLabel; }

    void layoutSubviews() override;

private:
    void didLoad(const core::Json& data);

    std::shared_ptr<ui::ImageView> m_leftImg;
    std::shared_ptr<ui::Button> m_closeButton;
    std::shared_ptr<WLabel> m_lessonLabel;
    std::string m_courseId;
    std::string m_courseName;
    uint64_t m_generation = 0;
};
