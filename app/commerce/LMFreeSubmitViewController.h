#pragma once

#include <memory>
#include <string>

#include "app/commerce/LMSubmitFormViewController.h"

// The confirmation of a sign-up for a free course: the course and the phone that class reminders
// go to; submitting sends that phone. No coins, no address. The course detail opens it:
//   URLAction::openWithQuery("lm://freeSubmit", {{"courseId", "1026"}, {"complete", complete}});
// A failed summary leaves the screen open. Main thread only.
class LMFreeSubmitViewController : public LMSubmitFormViewController {
public:
    // Where the sign-up goes: the course id as one path segment, escaped unless plain digits.
    static std::string submitPath(const std::string& courseId);
    // {"mobile": the phone}, compact.
    static std::string signUpText(const std::string& mobile);

protected:
    Items formRows(const core::Json& data, const std::shared_ptr<LMSubmitCellItem>& course) override;

private:
    void submit();
};
