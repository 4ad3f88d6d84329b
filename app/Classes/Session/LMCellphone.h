#pragma once

#include <string>

// The learner's phone number as the binding, address and profile screens check and show it.
//   if (LMCellphone::isMobileNumber(field->text())) ...
//   label->setText(LMCellphone::masked(WUser::sharedInstance()->cellphone()));
// Pure functions: any thread.
namespace LMCellphone {

// An 11-digit mobile number of the known number ranges.
bool isMobileNumber(const std::string& text);
// The phone number as the rows show it: the fourth to seventh characters masked. A number of
// fewer than seven characters is shown as it is; none shows "    未绑定手机".
std::string masked(const std::string& phone);

} // namespace LMCellphone
