/*
 * Builds the form for signing up to a paid course and submits it. formRows lays out these rows:
 * the course, a reminder row, an address row only when the summary says materials are sent, a
 * spacer, and a submit row whose action calls submit. submit checks the phone, the address and the
 * coin balance, then sends the sign-up text. On an accepted reply it refreshes the account. While
 * the loading overlay shows, the whole navigation view takes no touches.
 */
#include "app/commerce/LMPurchaseCourseViewController.h"

#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMAddressManager.h"
#include "app/commerce/LMCourseAddressCellItem.h"
#include "app/commerce/LMCourseRemindCellItem.h"
#include "app/Classes/Rows/LMEmptyCellItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/ui/NavigationController.h"

LM_REGISTER_CLASS(ui::ViewController, LMPurchaseCourseViewController);

std::string LMPurchaseCourseViewController::signUpText(const std::string& mobile, const LMSubmitCellItem& course, const core::Json& address)
{
    // Gives {"mobile": phone, "price": the course's price text}, plus "address" only when the
    // given value is not null.
    core::Json text = {{"mobile", mobile}, {"price", course.priceText()}};
    if (!address.is_null())
        text["address"] = address;
    return core::toJsonText(text);
}

LMSubmitFormViewController::Items LMPurchaseCourseViewController::formRows(const core::Json& data,
                                                                           const std::shared_ptr<LMSubmitCellItem>& course)
{
    // The summary's "address" flag decides whether the address row appears. The submit lambda
    // captures the same value, so submit requires an address exactly when the row is shown.
    const bool materials = core::asBool(core::at(data, "address"));
    Items rows{course, std::make_shared<LMCourseRemindCellItem>()->applyTitle("开课提醒")->applyShowIndicator(true)};
    if (materials)
        rows.push_back(std::make_shared<LMCourseAddressCellItem>());
    rows.push_back(std::make_shared<LMCustomEmptyCellItem>(60));
    // The course item is captured by shared pointer, so the submit action keeps it alive; the cast
    // expects the hosting form to be this screen.
    rows.push_back(submitRow([course, materials](LMSubmitFormViewController& screen) {
        static_cast<LMPurchaseCourseViewController&>(screen).submit(*course, materials);
    }));
    return rows;
}

void LMPurchaseCourseViewController::summaryFailed(const std::string& error)
{
    showHint(error, 1);
    const auto weak = weakSelf<LMPurchaseCourseViewController>();
    // A screen opened over the form by then stays, and the form with it.
    core::DispatchQueue::mainQueue().after(2, core::guarded(weak, [](LMPurchaseCourseViewController& screen) { screen.dismissIfOnTop(); }));
}

void LMPurchaseCourseViewController::submit(const LMSubmitCellItem& course, bool materials)
{
    const auto phone = boundPhoneOrHint();
    // With no bound phone, nothing further runs.
    if (!phone)
        return;
    const auto address = materials ? LMAddressManager::sharedInstance()->defaultAddressItem.get() : nullptr;
    if (materials && !address) {
        showHint("请先设定收货地址", 1);
        return;
    }
    // Coins and yuan are one to one; a balance equal to the price is enough.
    if (float(LMAccountManager::sharedInstance()->coin()) < float(course.courseSalePrice)) {
        // Nothing is submitted here, and the form stays open so the user can submit again after
        // recharging.
        URLAction::openWithQuery("lm://recharge", {{"courseSalePrice", course.courseSalePrice}}, true);
        return;
    }
    // All checks above run before beginSubmission, so a failed check never starts a submission.
    if (!beginSubmission())
        return;
    PZLogEvent("Mobile_FreeApplyBtn");
    // An address whose descAddress fails to parse becomes an empty object rather than null, so
    // "address" is still sent. Without materials the value is null and the key is left out.
    const core::Json addressObject = address ? core::parseJson(address->descAddress()).value_or(core::Json::object()) : core::Json();
    LMHTTPManager::baseManager()->GET(
        "course/app/appPaySubmit.json", {{"courseId", courseId()}, {"json", signUpText(*phone, course, addressObject)}},
        submissionCompletion([](LMSubmitFormViewController& screen, const core::Json& reply) {
            // A status of 0 counts as a refusal: its error is shown and the account is not
            // refreshed.
            if (core::asInt(core::at(reply, "status")) == 0) {
                screen.showRefusal(core::at(reply, "error"));
                return;
            }
            // The coins were spent.
            LMAccountManager::sharedInstance()->updateAccount();
            static_cast<LMPurchaseCourseViewController&>(screen).submissionSucceeded();
        }));
}

void LMPurchaseCourseViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                                     const std::optional<ui::IndexPath>& indexPath)
{
    LM_ASSERT_MAIN();
    LMSubmitFormViewController::didSelectObject(object, tableView, indexPath);
    // The base handling runs first; tapping the address row also opens the address screen.
    if (std::dynamic_pointer_cast<LMCourseAddressCellItem>(object))
        URLAction::openWithQuery("lm://address", {}, true);
}

void LMPurchaseCourseViewController::setSubmitting(bool submitting)
{
    // The overlay appears with animation and disappears without it.
    if (submitting)
        showLoading(true);
    else
        hideLoading(false);
}

void LMPurchaseCourseViewController::showLoading(bool animated)
{
    LM_ASSERT_MAIN();
    LMSubmitFormViewController::showLoading(std::nullopt, animated);
    // Without a navigation controller only the overlay shows, and touches stay enabled.
    if (auto nav = navigationController())
        nav->view()->setUserInteractionEnabled(false);
}

void LMPurchaseCourseViewController::hideLoading(bool animated)
{
    LM_ASSERT_MAIN();
    LMSubmitFormViewController::hideLoading(animated);
    if (auto nav = navigationController())
        nav->view()->setUserInteractionEnabled(true);
}
