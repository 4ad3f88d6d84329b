#include "platform/media/MediaTypes.h"

namespace media {

Options Options::defaults()
{
    Options o;
    // Network reads give up instead of hanging a player forever on a dead peer (microseconds).
    o.format["rw_timeout"] = "15000000";
    o.format["reconnect"] = "1";
    return o;
}

void Options::setFormatOption(const std::string& key, const std::string& value)
{
    // The hyphenated spelling is the older name of FFmpeg's HTTP option.
    format[key == "user-agent" ? "user_agent" : key] = value;
}

} // namespace media
