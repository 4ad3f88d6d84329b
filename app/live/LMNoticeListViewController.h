#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/WListTableViewController.h"

class LMHTTPManager;
class LMNoticeListItem;

// The notices of a live lesson, newest first: loaded once from the live host ("allNotice") when
// the list is made, then grown by the notices the class pushes. The live screen lays its view
// over the chat table while the notices tab is selected.
//   auto list = std::make_shared<LMNoticeListViewController>();
//   list->initWithCourseId("1024", "1", "2");  list->addNewNotice(pushed);
// Main thread. The reply holds the list weakly. Notices pushed before the reply stay on it.
class LMNoticeListViewController : public WListTableViewController {
public:
    using Comparator = std::function<bool(const LMNoticeListItem& a, const LMNoticeListItem& b)>;
    static constexpr const char* kNoNotice = "暂时没有公告";

    void initWithCourseId(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId);

    // Whether a comes before b; newest first unless set.
    const Comparator& cmpt();
    void setCmpt(Comparator cmpt) { m_cmpt = std::move(cmpt); }

    // False when the notice is listed already (the same id, or the same text and time).
    bool addNewNotice(const std::shared_ptr<LMNoticeListItem>& notice);
    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;

    bool hasPZNavigationBar() const override { return false; }
    bool hideNavigationBar() const override { return true; }
    void viewDidLoad() override;

private:
    void loadNotices();
    void didLoad(std::vector<std::shared_ptr<LMNoticeListItem>> notices);
    void show(std::vector<std::shared_ptr<LMNoticeListItem>> notices);

    std::shared_ptr<LMHTTPManager> m_networkManager;
    std::string m_courseId, m_lessonId, m_subLessonId;
    Comparator m_cmpt;
    bool m_loaded = false;
    // Pushed before the reply came: the reply's list takes them in.
    std::vector<std::shared_ptr<LMNoticeListItem>> m_pushedEarly;
};
