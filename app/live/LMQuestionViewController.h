#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/WViewController.h"
#include "platform/core/Observable.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace ui {
class ScrollView;
}
class AnalysisItem;
class LMHTTPManager;
class QuestionItem;
class WLabel;

// One option of an in-class question: its letter, its text and its look (1 not chosen,
// 2 chosen, 3 the correct option, 4 the learner's wrong choice, 5 the learner's right choice).
// The tag is the option's number, 1 to 4, which is what gets submitted.
class AnswerView : public ui::View {
public:
    AnswerView();

    const std::string& numStr() const { return m_numStr; }
    void setNumStr(const std::string& text);
    const std::string& answerStr() const { return m_answerStr; }
    void setAnswerStr(const std::string& text);
    int type() const { return m_type; }
    // A value outside 1 to 5 changes nothing.
    void setType(int type);

    const std::shared_ptr<WLabel>& numLabel() const { return m_numLabel; }
    const std::shared_ptr<WLabel>& answerLabel() const { return m_answerLabel; }
    const std::shared_ptr<ui::ImageView>& cornerImageView() const { return m_corner; }

    void layoutSubviews() override;

private:
    std::string m_numStr, m_answerStr;
    int m_type = 0;
    std::shared_ptr<WLabel> m_numLabel, m_answerLabel;
    std::shared_ptr<ui::ImageView> m_corner;
};

// The bar under an option: the share of the class that chose it, 0 to 100 (blue for type 1,
// grey otherwise). Values outside 0 to 100 are held to that range.
class PercentLine : public ui::View {
public:
    PercentLine();

    int type() const { return m_type; }
    void setType(int type);
    int percent() const { return m_percent; }
    // Animated over 0.3 s; an unchanged value does nothing.
    void setPercent(int percent);

    const std::shared_ptr<ui::View>& line() const { return m_line; }
    const std::shared_ptr<WLabel>& label() const { return m_label; }

    void layoutSubviews() override;

private:
    void place();

    int m_type = 1;
    int m_percent = 0;
    std::shared_ptr<ui::View> m_line;
    std::shared_ptr<WLabel> m_label;
};

// The question panel's states: the live screen sets Answering and Stopped, the panel moves
// through the others itself.
enum class LMQuestionStatus {
    Built = 0,
    Answering = 1,
    Submitted = 2,
    AnswerShown = 3, // the correct answer, asked for
    Published = 4,   // statistics came after a submission
    Stopped = 5,
};

// The in-class question panel the live screen lays over the chat: the learner picks one of two
// to four options and submits it ("submitAnswer"), waits for the class's statistics, sees the
// share of each option and, on request, the correct one. The live screen sets status (Answering
// when the question comes, Stopped when the teacher stops it) and analysisItem (the statistics);
// the panel reacts to every assignment.
//   auto panel = std::make_shared<LMQuestionViewController>();  panel->initWithQuestion(question);
//   content->addSubview(panel->view());  panel->setQuestionId(id);  panel->status = LMQuestionStatus::Answering;
// A submission that fails leaves the panel answering with a hint,
// so it can be sent again; the submit button is off while one is on its way. Main thread.
class LMQuestionViewController : public WViewController {
public:
    // Seconds the live host is given for an answer.
    static constexpr core::Seconds kSubmitTimeout = 3;

    void initWithQuestion(const std::shared_ptr<QuestionItem>& question);

    core::Observable<LMQuestionStatus> status{LMQuestionStatus::Built};
    core::Observable<std::shared_ptr<AnalysisItem>> analysisItem{nullptr};

    const std::shared_ptr<QuestionItem>& question() const { return m_question; }
    void setQuestionId(const std::string& id) { m_questionId = id; }
    std::string title() const override { return ""; }

    void stopQuestion();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void tapAction(AnswerView& option);
    void submitAction();
    void checkAction();
    void removeQuestion();
    void statusChanged(LMQuestionStatus status);
    void analysisChanged(const std::shared_ptr<AnalysisItem>& analysis);
    void showButtons(bool exit, bool submit, bool close, bool check);
    void didSubmit(bool ok);
    std::shared_ptr<AnswerView> optionNumbered(int number) const;
    int correctAnswer() const;

    std::shared_ptr<QuestionItem> m_question;
    std::string m_questionId;
    std::shared_ptr<AnswerView> m_answerView;
    bool m_isSubmit = false;
    bool m_submitting = false;
    std::shared_ptr<LMHTTPManager> m_networkManager;

    std::shared_ptr<ui::ScrollView> m_optionsView; // the tip and the options, above the buttons
    std::vector<std::shared_ptr<AnswerView>> m_options;
    std::vector<std::shared_ptr<PercentLine>> m_lines;
    std::shared_ptr<WLabel> m_tipLabel;
    std::shared_ptr<ui::View> m_bottomBar;
    std::shared_ptr<ui::Button> m_exitButton, m_submitButton, m_closeButton, m_checkButton;
    std::shared_ptr<ui::View> m_stopView;
    std::shared_ptr<WLabel> m_stopLabel;
};
