/*
 * Builds the in-class question panel. AnswerView draws one option in one of five looks taken from
 * a table, and PercentLine draws the class's share under it. LMQuestionViewController lays out two
 * to four of each above a bar of four buttons, with a stop cover over the options. Assigning
 * status or analysisItem drives the panel: statusChanged sets the tip, the buttons and the bars,
 * while analysisChanged moves Submitted to Published, may show the stop cover and feeds the
 * percentages. A tap picks an option, submitAction posts its tag, didSubmit moves on only when the
 * reply's issucc is integer 1, and checkAction then colours the choice against the correct answer.
 */
#include "app/live/LMQuestionViewController.h"

#include <algorithm>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/live/LMChatCellItem.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

LM_REGISTER_CLASS(ui::ViewController, LMQuestionViewController);

namespace {

// Option letters by index. The loop builds at most four options, so it never reads past this
// table.
const char* const kLetters[] = {"A", "B", "C", "D"};
const ui::Color kGreen = WColorWithHex(0x0ABC63);

// One row per AnswerView type: letter colour, text colour, green instead of light grey background,
// border width, and the corner image name, or nullptr for none.
struct Look {
    uint32_t number, answer;
    bool greenBackground;
    double border;
    const char* corner;
};
// Colours 0 mean white.
const Look kLooks[] = {
    {0x0ABC63, 0x222222, false, 0, nullptr},
    {0x0ABC63, 0x0ABC63, false, 2, nullptr},
    {0, 0, true, 0, nullptr},
    {0xFF654C, 0xFF654C, false, 0, "icon_select_wrong_answer"},
    {0, 0, true, 0, "icon_select_right_answer"},
};

// A zero entry gives white rather than black, which is how types 3 and 5 get white text on their
// green background.
ui::Color lookColour(uint32_t hex) { return hex ? WColorWithHex(hex) : ui::Color::white(); }

// One button of the bottom bar with a 1-point light border. Filled buttons get white text on a
// stretched green image; unfilled ones get green text on the default background.
std::shared_ptr<ui::Button> bottomButton(const std::string& title, bool filled)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setTitle(title, ui::ControlState::Normal);
    button->titleLabel()->setFont(WSystemFont(16));
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(WColorWithGray(247));
    if (filled) {
        button->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
        button->setBackgroundImage(Stretch::imageWithColor(kGreen), ui::ControlState::Normal);
    } else {
        button->setTitleColor(kGreen, ui::ControlState::Normal);
    }
    return button;
}

} // namespace

// MARK: AnswerView

AnswerView::AnswerView()
{
    // Clipping is off so the rounded corners do not cut the 30 by 30 corner badge, which sits at
    // the top right.
    setClipsToBounds(false);
    layer().setCornerRadius(5);
    layer().setBorderColor(kGreen);
    // Starts without a border; of the five looks, only type 2 sets one.
    layer().setBorderWidth(0);
    m_numLabel = LabelHelper::labelWithFontSize<WLabel>(13, kGreen);
    m_answerLabel = LabelHelper::labelWithFont<WLabel>(WBoldSystemFont(14), WColorWithHex(0x222222));
    m_answerLabel->setTextAlignment(ui::TextAlignment::Left);
    m_corner = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 30, 30});
    m_corner->setHidden(true);
    addSubview(m_numLabel);
    addSubview(m_answerLabel);
    addSubview(m_corner);
    // Applies the unchosen look so the colours and background are set before any tap.
    setType(1);
}

void AnswerView::setNumStr(const std::string& text)
{
    m_numStr = text;
    m_numLabel->setText(text);
    setNeedsLayout();
}

void AnswerView::setAnswerStr(const std::string& text)
{
    m_answerStr = text;
    m_answerLabel->setText(text);
    setNeedsLayout();
}

void AnswerView::setType(int type)
{
    // Out-of-range types return before indexing kLooks, so type 0 or 6 keeps the previous look.
    // Type t uses row t-1, e.g. type 4 gives red text and the wrong-answer badge.
    if (type < 1 || type > 5)
        return;
    m_type = type;
    const Look& look = kLooks[type - 1];
    m_numLabel->setTextColor(lookColour(look.number));
    m_answerLabel->setTextColor(lookColour(look.answer));
    setBackgroundColor(look.greenBackground ? kGreen : WColorWithGray(247));
    layer().setBorderWidth(look.border);
    // The badge shows only for rows with an image, types 4 and 5, and is cleared otherwise, so an
    // option set back to type 1 drops an earlier badge.
    m_corner->setHidden(!look.corner);
    m_corner->setImage(look.corner ? ui::Image::named(look.corner) : nullptr);
}

void AnswerView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const auto& b = bounds();
    m_numLabel->sizeToFit();
    // The letter is centred 21 points in, the middle of the 42-point column before the text.
    m_numLabel->setCenter({21, b.height() / 2});
    // The text stays inside the option, however long.
    Sizes::sizeToFitSize(*m_answerLabel, {std::max(0.0, b.width() - 42 - 8), b.height()});
    // The text starts at 42 and may use the width less 42 and an 8-point margin, e.g. a 220-wide
    // option leaves it at most 170.
    Sizes::setLeft(*m_answerLabel, 42);
    Sizes::setCenterY(*m_answerLabel, b.height() / 2);
    // The badge is pinned to the top right edge.
    Sizes::setRight(*m_corner, b.width());
    Sizes::setTop(*m_corner, 0);
}

// MARK: PercentLine

PercentLine::PercentLine()
{
    m_line = std::make_shared<ui::View>();
    m_label = LabelHelper::labelWithFontSize<WLabel>(9, WColorWithHex(0x37A7FF));
    m_label->setText("0%");
    addSubview(m_line);
    addSubview(m_label);
    setType(1);
}

void PercentLine::setType(int type)
{
    m_type = type;
    // Type 1 is the blue used while submitted or published; any other type, as AnswerShown sets
    // with 2, greys both the bar and its label.
    m_line->setBackgroundColor(type == 1 ? WColorWithHex(0x37A7FF) : WColorWithGray(247));
    m_label->setTextColor(type == 1 ? WColorWithHex(0x37A7FF) : WColorWithGray(216));
}

void PercentLine::setPercent(int percent)
{
    // Clamping first means 130 shows as 100% and -5 as 0%. Comparing after clamping means a value
    // that clamps to the current one skips the label update and the animation.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent)
        return;
    m_percent = percent;
    m_label->setText(std::to_string(percent) + "%");
    // The label text changes at once, while the new width is applied inside a 0.3 s animation, so
    // the bar grows from its old length.
    ui::View::animate(0.3, [this] { place(); });
}

void PercentLine::place()
{
    // The width is the share of the view's width, e.g. 40% of 220 points gives 88. The bar is 2
    // points high at the top.
    m_line->setFrame({0, 0, bounds().width() * m_percent / 100, 2});
    m_label->sizeToFit();
    // The label sits 2 points past the bar's end and is centred on the bar's middle at y 1, so it
    // moves with the percentage.
    Sizes::setLeft(*m_label, Sizes::right(*m_line) + 2);
    Sizes::setCenterY(*m_label, 1);
}

void PercentLine::layoutSubviews()
{
    ui::View::layoutSubviews();
    // Placing again on every layout keeps the bar proportional after the panel resizes the line.
    place();
}

// MARK: panel

void LMQuestionViewController::initWithQuestion(const std::shared_ptr<QuestionItem>& question)
{
    LM_ASSERT_MAIN();
    m_isSubmit = false;
    // A null question becomes an empty QuestionItem, so viewDidLoad and layout can read num and
    // answers without checks.
    m_question = question ? question : std::make_shared<QuestionItem>();
    m_networkManager = LMHTTPManager::liveManager();
}

void LMQuestionViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    const auto weak = weakSelf<LMQuestionViewController>();
    view()->setBackgroundColor(ui::Color::white());
    // Nothing of the panel reaches past it, over the chat bar under it.
    view()->setClipsToBounds(true);
    // The tip and the options scroll above the buttons when the panel is shorter than they are
    // (the keyboard up).
    m_optionsView = std::make_shared<ui::ScrollView>();
    view()->addSubview(m_optionsView);

    m_tipLabel = LabelHelper::labelWithFontSize<WLabel>(16, kGreen);
    m_tipLabel->setTextAlignment(ui::TextAlignment::Center);
    m_optionsView->addSubview(m_tipLabel);

    const int num = m_question ? m_question->num : 0;
    // Two to four options are built for any num, but only num 2, 3 or 4 makes them tappable. E.g.
    // num 3 builds A to C, num 7 builds A to D with no taps, and num 0 builds A and B.
    const int built = num >= 4 ? 4 : num >= 3 ? 3 : 2;
    const bool tappable = num >= 2 && num <= 4;
    for (int i = 0; i < built; ++i) {
        auto option = std::make_shared<AnswerView>();
        option->setNumStr(kLetters[i]);
        // A question with fewer texts than options shows the missing ones empty.
        option->setAnswerStr(size_t(i) < m_question->answers.size() ? m_question->answers[size_t(i)] : std::string());
        // The tag is the option's 1-based number. submitAction sends it, and optionNumbered
        // matches it against the correct answer.
        option->setTag(i + 1);
        if (tappable) {
            // The option is captured as a weak_ptr and locked at tap time, so the handler calls
            // tapAction only while the option still exists.
            std::weak_ptr<AnswerView> weakOption = option;
            option->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(core::guarded(weak, [this, weakOption](ui::GestureRecognizer&) {
                if (auto o = weakOption.lock())
                    tapAction(*o);
            })));
        }
        m_optionsView->addSubview(option);
        m_options.push_back(option);
        // Each option gets a PercentLine at the same index in m_lines. Layout and analysisChanged
        // rely on the two vectors staying parallel.
        auto line = std::make_shared<PercentLine>();
        m_optionsView->addSubview(line);
        m_lines.push_back(line);
    }

    m_bottomBar = std::make_shared<ui::View>();
    m_exitButton = bottomButton("退出答题", false);
    m_submitButton = bottomButton("确认", true);
    // Submit stays disabled until tapAction picks an option.
    m_submitButton->setEnabled(false);
    m_closeButton = bottomButton("关闭", false);
    m_checkButton = bottomButton("查看答案", true);
    // Check gets a grey background for its disabled state, the state Submitted keeps it in before
    // statistics arrive.
    m_checkButton->setBackgroundImage(Stretch::imageWithColor(WColorWithGray(247)), ui::ControlState::Disabled);
    // Exit and Close do the same thing: both take the panel's view away.
    m_exitButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { removeQuestion(); }));
    m_closeButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { removeQuestion(); }));
    m_submitButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { submitAction(); }));
    m_checkButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { checkAction(); }));
    // All four buttons live in the bar; showButtons decides which of them are visible.
    for (const auto& b : {m_exitButton, m_submitButton, m_closeButton, m_checkButton})
        m_bottomBar->addSubview(b);
    view()->addSubview(m_bottomBar);

    // The stop cover is added after the options view, so when shown it lies over it. Layout stops
    // it above the bar, so the buttons stay usable under a stop.
    m_stopView = std::make_shared<ui::View>();
    m_stopView->setBackgroundColor(ui::Color::white());
    m_stopView->setHidden(true);
    m_stopLabel = LabelHelper::labelWithFontSize<WLabel>(16, WColorWithGray(173));
    m_stopLabel->setNumberOfLines(0);
    m_stopLabel->setTextAlignment(ui::TextAlignment::Center);
    m_stopLabel->setText("答题结束，看看其他同学的答案吧!");
    m_stopView->addSubview(m_stopLabel);
    view()->addSubview(m_stopView);

    // Subscribed only after every view exists, since both handlers touch them. The handles are
    // kept in m_lifetime.
    m_lifetime += status.subscribe(core::guarded(weak, [this](LMQuestionStatus s) { statusChanged(s); }));
    m_lifetime += analysisItem.subscribe(core::guarded(weak, [this](const std::shared_ptr<AnalysisItem>& a) { analysisChanged(a); }));
}

void LMQuestionViewController::showButtons(bool exit, bool submit, bool close, bool check)
{
    m_exitButton->setHidden(!exit);
    m_submitButton->setHidden(!submit);
    m_closeButton->setHidden(!close);
    m_checkButton->setHidden(!check);
}

void LMQuestionViewController::statusChanged(LMQuestionStatus s)
{
    // Shows or hides every percentage bar and sets all their colour types together.
    const auto bars = [this](bool shown, int type) {
        for (const auto& line : m_lines) {
            line->setHidden(!shown);
            line->setType(type);
        }
    };
    switch (s) {
    case LMQuestionStatus::Answering:
        m_tipLabel->setText("请选择");
        showButtons(true, true, false, false);
        bars(false, 1);
        break;
    case LMQuestionStatus::Submitted:
        m_tipLabel->setText("尚未公布答案，来看看同学们的选择");
        showButtons(true, false, false, true);
        // Check is visible but disabled while Submitted; analysisChanged moving to Published
        // enables it.
        m_checkButton->setEnabled(false);
        bars(true, 1);
        break;
    case LMQuestionStatus::AnswerShown:
        m_tipLabel->setText("正确答案");
        showButtons(false, false, true, false);
        // The correct-answer view greys the bars and offers only Close.
        bars(true, 2);
        break;
    case LMQuestionStatus::Published:
        m_tipLabel->setText("答案公布了");
        showButtons(true, false, false, true);
        m_checkButton->setEnabled(true);
        bars(true, 1);
        break;
    case LMQuestionStatus::Stopped:
        // stopQuestion sets its own buttons and layout, so this case returns before the tip is
        // resized.
        stopQuestion();
        return;
    // Built and any other value leave the panel as it is.
    default:
        return;
    }
    // The tip text changed, so it is resized and the panel laid out again.
    m_tipLabel->sizeToFit();
    view()->setNeedsLayout();
}

void LMQuestionViewController::analysisChanged(const std::shared_ptr<AnalysisItem>& analysis)
{
    if (analysis) {
        // Statistics after a submission move Submitted to Published. While still answering,
        // statistics naming a non-zero correct answer raise the stop cover without changing
        // status.
        if (status.get() == LMQuestionStatus::Submitted)
            status = LMQuestionStatus::Published;
        else if (status.get() == LMQuestionStatus::Answering && analysis->answer != 0)
            stopQuestion();
    }
    // A null analysis reads from an empty Json instead. Keys are option numbers as text, "1" for
    // the first bar, matching the tags.
    const core::Json& statistics = analysis ? analysis->answerStatistics : core::Json();
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_lines[i]->setPercent(core::asInt(core::at(statistics, std::to_string(i + 1))));
}

int LMQuestionViewController::correctAnswer() const
{
    const auto& analysis = analysisItem.get();
    // 0 stands for no known correct answer; no option has tag 0, so optionNumbered then finds
    // nothing.
    return analysis ? analysis->answer : 0;
}

std::shared_ptr<AnswerView> LMQuestionViewController::optionNumbered(int number) const
{
    // Linear search by tag. It returns null for 0 or for a number past the built options, e.g.
    // answer 4 on a three-option question.
    for (const auto& option : m_options)
        if (option->tag() == number)
            return option;
    return nullptr;
}

void LMQuestionViewController::tapAction(AnswerView& option)
{
    LM_ASSERT_MAIN();
    // Taps count only while Answering and while no submission is in flight, so the choice being
    // sent cannot change under it.
    if (status.get() != LMQuestionStatus::Answering || m_submitting)
        return;
    m_submitButton->setEnabled(true);
    for (const auto& o : m_options) {
        // The tapped option gets the chosen look and every other one goes back to type 1, so a
        // second tap moves the highlight. m_answerView keeps the last tapped option.
        o->setType(o.get() == &option ? 2 : 1);
        if (o.get() == &option)
            m_answerView = o;
    }
}

void LMQuestionViewController::submitAction()
{
    LM_ASSERT_MAIN();
    // A choice is required. m_submitting blocks a second post until didSubmit clears it.
    if (!m_answerView || m_submitting)
        return;
    m_submitting = true;
    m_submitButton->setEnabled(false);
    const auto weak = weakSelf<LMQuestionViewController>();
    // Sends the id given by setQuestionId and the chosen option's number.
    core::Json parameters{{"questionId", m_questionId}, {"answer", m_answerView->tag()}};
    m_networkManager->send("POST", "submitAnswer", parameters, kSubmitTimeout,
                           core::guarded(weak, [this](const auto&, const std::optional<core::Json>& reply,
                                                      const std::optional<net::Error>& error) {
                               const core::Json& r = reply.value_or(core::Json());
                               // Success needs no error and a reply whose issucc is the integer 1.
                               // A missing reply or a string "1" counts as failure.
                               didSubmit(!error && core::at(r, "issucc").is_number_integer() && core::asInt(core::at(r, "issucc")) == 1);
                           }));
}

void LMQuestionViewController::didSubmit(bool ok)
{
    // Cleared on both paths so a failed send can be retried.
    m_submitting = false;
    if (!ok) {
        // Not counted as answered: the learner may send it again while answering is open.
        showHint("提交失败，请重试", 1);
        // After a stop, submit stays off.
        m_submitButton->setEnabled(status.get() == LMQuestionStatus::Answering);
        return;
    }
    // Set even when status has moved on meanwhile, so checkAction and stopQuestion still treat the
    // choice as sent.
    m_isSubmit = true;
    // Only an open question moves on; a stop or statistics that came meanwhile keep their view.
    if (status.get() == LMQuestionStatus::Answering && m_stopView->isHidden())
        status = LMQuestionStatus::Submitted;
}

void LMQuestionViewController::checkAction()
{
    LM_ASSERT_MAIN();
    // The assignment runs statusChanged first, which greys the bars and leaves only Close. The
    // cover is hidden so the options show.
    status = LMQuestionStatus::AnswerShown;
    m_stopView->setHidden(true);
    const int answer = correctAnswer();
    auto correct = optionNumbered(answer);
    // With a sent choice, a right pick gets type 5, and a wrong one gets type 4 while the correct
    // option gets 3. E.g. chose B (2) with answer C (3): B turns red with the wrong badge and C
    // turns green. Without a submission, any choice is reset and only the correct option is
    // marked.
    if (m_isSubmit && m_answerView) {
        if (answer == m_answerView->tag()) {
            m_answerView->setType(5);
        } else {
            m_answerView->setType(4);
            // correct is null when the answer is 0 or past the built options, so only the
            // learner's choice is coloured.
            if (correct)
                correct->setType(3);
        }
    } else {
        if (m_answerView)
            m_answerView->setType(1);
        if (correct)
            correct->setType(3);
    }
}

void LMQuestionViewController::stopQuestion()
{
    LM_ASSERT_MAIN();
    m_stopView->setHidden(false);
    // The cover goes up in every case. With a known correct answer the learner may still exit or
    // check; without one, only close.
    if (correctAnswer() != 0) {
        // The message depends on whether this learner's answer was accepted.
        m_stopLabel->setText(m_isSubmit ? "答题结束，答案已公布！" : "答题结束，看看其他同学的答案吧!");
        showButtons(true, false, false, true);
        m_checkButton->setEnabled(true);
    } else {
        m_stopLabel->setText("Sorry，老师结束了答题。");
        showButtons(false, false, true, false);
    }
    // Button visibility and the cover changed, so the panel is laid out again.
    view()->setNeedsLayout();
}

void LMQuestionViewController::removeQuestion()
{
    LM_ASSERT_MAIN();
    // The panel is embedded, neither pushed nor presented: leaving is taking its view away.
    view()->removeFromSuperview();
}

void LMQuestionViewController::viewDidLayoutSubviews()
{
    WViewController::viewDidLayoutSubviews();
    // Layout can run before viewDidLoad has built the bar; until then there is nothing to place.
    if (!m_bottomBar)
        return;
    const auto& b = view()->bounds();
    // Sizes scale with screen width against a 375-point base, e.g. 1.104 on a 414-point screen.
    const double s = ui::Screen::main().size().width / 375;
    // Options are 48 high on panels at least 300 tall and 35 on shorter ones, before scaling.
    const double h = b.height() >= 300 ? 48 : 35;
    m_tipLabel->sizeToFit();
    Sizes::setLeft(*m_tipLabel, 24 * s);
    Sizes::setTop(*m_tipLabel, 30 * s);

    const double barHeight = 48 * s;
    // The options area is everything above the bar, never negative on a very short panel.
    m_optionsView->setFrame({0, 0, b.width(), std::max(0.0, b.height() - barHeight)});
    double contentBottom = Sizes::bottom(*m_tipLabel);
    const int num = m_question ? m_question->num : 0;
    if (num >= 2 && num <= 4) {
        // Only 2 to 4 options are positioned. Fewer options start lower and sit further apart: num
        // 3 at scale 1 on a 300-tall panel puts tops at 71, then 71+48+30=149, then 227.
        const double first = num == 4 ? 56 : num == 3 ? 71 : 107;
        const double gap = num == 4 ? 18 : num == 3 ? 30 : 35;
        double top = first * s;
        for (size_t i = 0; i < m_options.size(); ++i) {
            auto& option = *m_options[i];
            // Each option is 220 scaled points wide and centred.
            option.setFrame({(b.width() - 220 * s) / 2, top, 220 * s, h * s});
            // Its bar sits 2 points below it, just as wide.
            m_lines[i]->setFrame({option.frame().x(), Sizes::bottom(option) + 2, option.frame().width(), 2});
            top = Sizes::bottom(option) + gap * s;
            contentBottom = Sizes::bottom(*m_lines[i]);
        }
    }
    // The content ends 12 scaled points past the last bar, or past the tip when no options were
    // placed, so scrolling starts only when that exceeds the visible height.
    m_optionsView->setContentSize({b.width(), contentBottom + 12 * s});
    m_bottomBar->setFrame({0, b.height() - barHeight, b.width(), barHeight});
    const double half = b.width() / 2;
    // Exit shares the left half with Close's full width, and Check and Submit share the right
    // half. Every showButtons call here shows Close alone, so overlapping buttons never appear
    // together.
    m_exitButton->setFrame({0, 0, half, barHeight});
    m_checkButton->setFrame({half, 0, b.width() - half, barHeight});
    m_submitButton->setFrame({half, 0, b.width() - half, barHeight});
    m_closeButton->setFrame({0, 0, b.width(), barHeight});

    // The cover takes the same area as the options view.
    m_stopView->setFrame({0, 0, b.width(), std::max(0.0, b.height() - barHeight)});
    // The stop message wraps at 208 scaled points and is centred in the cover.
    Sizes::sizeToFitSize(*m_stopLabel, {208 * s, 1e7});
    m_stopLabel->setCenter({m_stopView->bounds().width() / 2, m_stopView->bounds().height() / 2});
}
