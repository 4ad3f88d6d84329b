#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

// The customer-service contacts several screens share; all of them are deployment settings.
namespace LMContact {

// Written with its hyphens, as it is shown and dialled.
std::string hotline();
std::string supportMail();
std::string customerChatURL();
std::string officialWeiboURL();

// Dials through a new zero-size web page view added to host; the system then offers the call.
void dial(ui::View& host, const std::string& number);

} // namespace LMContact
