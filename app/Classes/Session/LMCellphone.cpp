#include "app/Classes/Session/LMCellphone.h"

#include <vector>

#include "platform/core/Regex.h"

namespace LMCellphone {

namespace {

const char* const kNoPhone = "    未绑定手机";

// The characters of a UTF-8 text, so masking never splits one.
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    for (unsigned char c : text) {
        if (out.empty() || (c & 0xC0) != 0x80)
            out.emplace_back();
        out.back().push_back(char(c));
    }
    return out;
}

} // namespace

bool isMobileNumber(const std::string& text)
{
    static const core::Regex patterns[] = {
        core::Regex(R"(^1(3[0-9]|5[0-35-9]|8[0-9]|7[6-8]|45|47)\d{8}$)"),
        core::Regex(R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\d)\d{7}$)"),
        core::Regex(R"(^1((33|53|8[09])[0-9]|349)\d{7}$)"),
        core::Regex(R"(^1(3[0-2]|5[256]|8[56])\d{8}$)"),
    };
    // Anything longer than a phone number cannot match; no pattern need read it.
    if (text.size() != 11)
        return false;
    for (const auto& pattern : patterns)
        if (pattern.matches(text))
            return true;
    return false;
}

std::string masked(const std::string& phone)
{
    if (phone.empty())
        return kNoPhone;
    auto chars = characters(phone);
    if (chars.size() < 7)
        return phone;
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i)
        out += (i >= 3 && i < 7) ? std::string("*") : chars[i];
    return out;
}

} // namespace LMCellphone
