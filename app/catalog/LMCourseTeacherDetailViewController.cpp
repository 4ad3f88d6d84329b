/*
 * Builds the teacher page once, in viewDidLoad, from the teacher given at init or through
 * setTeacher before load. A fixed-height white panel sits under the custom bar and holds a centred
 * round avatar, the name and a left-aligned description. Nothing is laid out again later, so every
 * frame comes from the view's width at load time.
 */
#include "app/catalog/LMCourseTeacherDetailViewController.h"

#include <algorithm>
#include <cmath>

#include "app/Classes/Share/LMShareProvider.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(ui::ViewController, LMCourseTeacherDetailViewController);

void LMCourseTeacherDetailViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    WViewController::initWithNavigatorURL(url, query);
    // A link can put any text here: only a teacher object fills the page.
    m_teacher = core::at(query, "teacher").object<LMTeacher>();
}

void LMCourseTeacherDetailViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(WColorWithHex(0xF0F0F0));
    const LMTeacher none;
    // Without a teacher, a default-constructed LMTeacher is read, so every view is still built
    // from its default fields.
    const LMTeacher& teacher = m_teacher ? *m_teacher : none;

    m_panel = std::make_shared<ui::View>(ui::Rect{0, pzNavigationBarHeight(), Sizes::width(*view()), 400});
    m_panel->setBackgroundColor(ui::Color::white());
    view()->addSubview(m_panel);
    const double panelWidth = Sizes::width(*m_panel), panelHeight = Sizes::height(*m_panel);

    m_avatarView = std::make_shared<ui::ImageView>(ui::Rect{0, 29, 50, 50});
    Sizes::setCenterX(*m_avatarView, panelWidth / 2);
    ui::WebImage::setImage(m_avatarView, teacher.imgUrl);
    // Half the 50-point side, so the clipped avatar is a circle.
    m_avatarView->layer().setCornerRadius(25);
    m_avatarView->setClipsToBounds(true);
    m_panel->addSubview(m_avatarView);

    m_nameLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(15), WColorWithHex(0x209C61));
    m_nameLabel->setText(teacher.name);
    Sizes::w_sizeToFit(*m_nameLabel);
    Sizes::setTop(*m_nameLabel, Sizes::bottom(*m_avatarView) + 14);
    Sizes::setCenterX(*m_nameLabel, panelWidth / 2);
    m_panel->addSubview(m_nameLabel);

    // The panel keeps its height: a longer description is cut at its bottom. A shorter one
    // gets a label of its own height, so it reads from the top rather than from the middle.
    m_descLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(14), WColorWithHex(0x222222));
    m_descLabel->setNumberOfLines(0);
    m_descLabel->setTextAlignment(ui::TextAlignment::Left);
    m_descLabel->setText(teacher.desc);
    // On the 400-point panel the description may take at most 400 − 125 − 18 = 257 points of
    // height. Its width is the panel less 18 points on each side.
    const double width = panelWidth - 36, most = panelHeight - 125 - 18;
    // The text is measured in a far taller box so its true height is known, then rounded up and
    // capped at that limit.
    const double height = std::min(most, std::ceil(m_descLabel->sizeThatFits({width, most + 1000}).height));
    m_descLabel->setFrame({18, Sizes::bottom(*m_nameLabel) + 14 + 18, width, height});
    m_panel->addSubview(m_descLabel);
}

void LMCourseTeacherDetailViewController::share() { LMShareProvider::shareOnViewController(*this); }
