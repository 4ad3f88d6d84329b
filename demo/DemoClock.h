#pragma once

#include <string>

#include "platform/core/Clock.h"

namespace lmdemo {

// Local dates and times of the demo's records and texts, in core::DateFormatter's zone: the zone
// the client's rows are drawn in (the device's, or the one a test sets), so a class reads the same
// time on the demo's pages, in its messages and on the client's screens, whatever the C library's
// zone says.
//   localText(lesson.start, "M月d日 HH:mm")   // "12月16日 20:00"
//   localMoment(start, 1, 20 * 60)           // 20:00 on the day after the day of start
// Thread-safe.

// The moment in a Unicode date pattern.
std::string localText(core::Seconds at, const std::string& pattern);
// Minutes after local midnight of the moment.
int minuteOfDay(core::Seconds at);
// The moment `day` days after the local day of `start`, `minutes` after that day's midnight (a
// clock time a change to summer time skips is taken an hour later).
core::Seconds localMoment(core::Seconds start, int day, int minutes);

// "HH:MM" of minutes after midnight.
std::string clockText(int minutes);
// "M月d日" of a moment.
inline std::string dayText(core::Seconds at) { return localText(at, "M月d日"); }
// "M月d日 HH:mm" of a moment, as the client's lesson rows write it.
inline std::string dayClockText(core::Seconds at) { return localText(at, "M月d日 HH:mm"); }

} // namespace lmdemo
