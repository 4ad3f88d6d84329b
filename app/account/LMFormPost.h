#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Json.h"

// The plain form posts of the feedback form and the survey: sent outside the request managers
// (no common fields), the reply's content unread.
namespace LMFormPost {

// Posts the fields form-encoded; a reply of an acceptable type calls succeeded, anything else
// shows the alert "反馈失败，请检查网络！" and calls failed.
void send(const std::string& url, const core::Json& fields, std::vector<std::string> acceptableContentTypes,
          std::function<void()> failed, std::function<void()> succeeded);

} // namespace LMFormPost
