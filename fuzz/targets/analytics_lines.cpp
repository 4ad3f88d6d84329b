// Usage-analytics record lines carry texts from outside (user ids, labels, attributes): whatever
// they hold, each line must stay one JSON object on one line. Input: fields separated by NUL.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/analytics/QSJsonFormatter.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/core/Json.h"

namespace {

// One object and its line end, nothing else.
void check(const std::string& line)
{
    const auto parsed = core::parseJson(line);
    if (line.find('\n') != line.size() - 1 || !parsed || !parsed->is_object())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields;
    const auto input = lmfuzz::text(data, size);
    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\0') {
            fields.emplace_back(input.substr(start, i - start));
            start = i + 1;
        }
    const auto field = [&](size_t i) -> QSJsonFormatter::Text {
        return i < fields.size() ? QSJsonFormatter::Text(fields[i]) : std::nullopt;
    };
    // Times and counts the tracker itself makes: finite, and whole numbers where it counts.
    const double read = fields.empty() ? 0 : core::leadingDecimal(fields[0]);
    const double number = std::isfinite(read) ? std::clamp(read, -1e15, 1e15) : 0;
    QSJsonFormatter::Attributes attributes;
    for (size_t i = 0; i + 1 < fields.size(); i += 2)
        attributes.emplace_back(fields[i], fields[i + 1]);
    check(QSJsonFormatter::formatHeaderFor(int64_t(number), number, number, field(0), field(1), field(2), field(3)));
    check(QSJsonFormatter::formatOpenEventOf(field(1), number, int64_t(number), number, number, number));
    check(QSJsonFormatter::formatCloseEventOf(field(2), number, number, field(3), number, number));
    check(QSJsonFormatter::formatEventWith(field(0), field(1), number, number, field(2), number, number, field(3), field(4), attributes));
    check(QSJsonFormatter::formatCampaignInfo(field(4), field(5), field(6)));
    QSJsonFormatter::roundedTime(number);
    return 0;
}
