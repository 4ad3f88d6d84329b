#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/live/LMReplayViewController.h"

// A downloaded lesson played from its file, with the lesson's chat history paging in below the
// player. It never enters a class with the live host, never says "leave" and shows no network
// alerts; the resume position is kept under the file's path.
//   URLAction::openWithQuery("lm://local_player", {{"path", file}, {"title", t}, {"courseId", 1024}, {"lessonId", "1-2"}});
// Only a file inside the downloaded-lesson folder is played. Main thread.
class LMLocalPlayerViewController : public LMReplayViewController {
public:
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    void viewDidLoad() override;
    bool enablePullToRefresh() const override { return true; }
    bool enableLoadMore() const override { return true; }
    bool enableDragBack() const override { return false; }

    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    void scrollView_didTriggerLoadMore(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;

protected:
    void fetchInfo() override;
    void networkReachability() override {}
    std::string urlWithString(const std::string& text) override;

private:
    // The file itself when path names a regular file inside folder (after resolving links), else
    // nullopt.
    static std::optional<std::filesystem::path> fileInside(const std::string& path, const std::filesystem::path& folder);
    void requestPage(unsigned start, bool refresh);

    std::string m_courseId = "0";
    std::string m_lessonId;
    std::string m_localVideoPath;
};
