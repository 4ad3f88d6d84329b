/*
 * Builds the free-course sign-up screen on the shared submit form. Its rows are the course
 * summary, a class-reminder row, a spacer and the submit button, whose action calls submit.
 * Submitting needs a bound phone and an open submission. It logs the tap and posts the phone as
 * JSON to the course's path. When "success" reads "1", it logs the sign-up and passes on to the
 * form's success handling; any other reply shows the site's "info" as a refusal.
 */
#include "app/commerce/LMFreeSubmitViewController.h"

#include "app/commerce/LMCourseRemindCellItem.h"
#include "app/Classes/Rows/LMEmptyCellItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "platform/core/ClassRegistry.h"
#include "platform/net/Url.h"

LM_REGISTER_CLASS(ui::ViewController, LMFreeSubmitViewController);

std::string LMFreeSubmitViewController::submitPath(const std::string& courseId)
{
    // Digits pass unchanged; anything else cannot climb out of its segment or add a query.
    return "pay/freeSubmit/" + net::percentEncode(courseId) + ".json";
}

std::string LMFreeSubmitViewController::signUpText(const std::string& mobile) { return core::toJsonText({{"mobile", mobile}}); }

// The reply data is ignored. The course row from the form comes first, then the reminder row, then
// a 60-point spacer, with the submit row last.
LMSubmitFormViewController::Items LMFreeSubmitViewController::formRows(const core::Json&, const std::shared_ptr<LMSubmitCellItem>& course)
{
    return {course, std::make_shared<LMCourseRemindCellItem>()->applyTitle("开课提醒")->applyShowIndicator(true),
            std::make_shared<LMCustomEmptyCellItem>(60),
            submitRow([](LMSubmitFormViewController& screen) { static_cast<LMFreeSubmitViewController&>(screen).submit(); })};
}

void LMFreeSubmitViewController::submit()
{
    const auto phone = boundPhoneOrHint();
    if (!phone)
        return;
    if (!beginSubmission())
        return;
    PZLogEvent("Mobile_FreeApplyBtn");
    LMHTTPManager::baseManager()->POST(submitPath(courseId()), {{"json", signUpText(*phone)}},
                                       submissionCompletion([](LMSubmitFormViewController& screen, const core::Json& reply) {
                                           // 1, "1" and true all read "1".
                                           if (core::asText(core::at(reply, "success")) != "1") {
                                               screen.showRefusal(core::at(reply, "info"));
                                               return;
                                           }
                                           PZLogEvent("Mobile_FreeAppliedNum");
                                           static_cast<LMFreeSubmitViewController&>(screen).submissionSucceeded();
                                       }));
}
