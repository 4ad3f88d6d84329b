// The live host's calls of the replay screens' neighbours: the CDN lookups of the network
// optimisation screen with a CDN vendor double on the "cdn" host, the emoji list, and the older
// live room's "validate/" and "entry". The replays' chat history is DemoLive's "chatRecords".
#include "demo/DemoLessons.h"
#include "demo/DemoPlatform.h"
#include "demo/LoopbackServer.h"
#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/net/Url.h"

#include <algorithm>

namespace lmdemo {

namespace {

Reply envelope(const core::Json& value) { return Reply::json(core::Json{{"issucc", 1}, {"value", value}}); }
Reply refused(const std::string& reason) { return Reply::json(core::Json{{"issucc", 0}, {"reason", reason}}); }

// The last path segment after prefix, decoded.
std::string segmentAfter(const std::string& path, const std::string& prefix)
{
    return path.size() > prefix.size() ? net::formDecode(path.substr(prefix.size())) : std::string();
}

bool listed(const core::Json& list, const std::string& name)
{
    return list.is_array() && std::any_of(list.begin(), list.end(), [&](const core::Json& v) { return v.is_string() && v.get<std::string>() == name; });
}

} // namespace

void DemoPlatform::serveReplay()
{
    const auto text = core::File::read(m_dataDir / "replay.json");
    const auto data = std::make_shared<const core::Json>(core::parseJson(text.value_or("")).value_or(core::Json::object()));

    m_server.reply("GET", "live", "/cdn/operators", envelope(core::at(*data, "operators")));
    m_server.route("GET", "live", "/cdn/provinces/*", [data](const RecordedRequest& request) {
        const std::string carrier = segmentAfter(request.path, "/cdn/provinces/");
        return listed(core::at(*data, "operators"), carrier) ? envelope(core::at(*data, "provinces")) : refused("未知的运营商");
    });
    m_server.route("GET", "live", "/cdn/viewname/*", [data](const RecordedRequest& request) {
        const std::string rest = request.path.substr(std::string("/cdn/viewname/").size());
        const size_t slash = rest.find('/');
        const std::string region = net::formDecode(rest.substr(0, slash));
        const std::string carrier = slash == std::string::npos ? std::string() : net::formDecode(rest.substr(slash + 1));
        if (!listed(core::at(*data, "provinces"), region))
            return refused("请选择您所在的地区");
        const core::Json& view = core::at(core::at(*data, "views"), carrier);
        return view.is_string() ? envelope(view) : refused("请选择您当前的运营商");
    });
    // The vendor's service-address lookup: the nodes of a view, under the channel asked for. The
    // data names the nodes by their host role; each is an edge that relays the live host, so an
    // address moved behind it ("http://node/live-host/path") plays what the live host serves.
    std::string nodes;
    for (const auto& role : core::at(*data, "nodes")) {
        const std::string host = m_server.host(core::asText(role));
        if (host.empty())
            continue;
        m_server.relay(core::asText(role), "/" + m_server.host("live"), "live");
        nodes += (nodes.empty() ? "" : ";") + host;
    }
    m_server.route("GET", "cdn", "/api/service-ip.action", [nodes](const RecordedRequest& request) {
        // The account travels over https only; the double takes any.
        if (!request.secure || request.param("u").empty() || request.param("p").empty())
            return Reply::json(core::Json::object(), 403);
        const std::string view = request.param("viewname");
        core::Json channels = core::Json::object();
        channels[request.param("channel")][view][view.substr(0, view.find('_'))] = nodes;
        return Reply::json(core::Json{{"channels", channels}});
    });

    m_server.reply("GET", "live", "/emojis", envelope(core::at(*data, "emojis")));

    // The older room: a lesson of the demo data, taught or recorded; the stream is the live demo's.
    const std::string stream = liveStreamUrl();
    m_server.route("GET", "live", "/validate/", [data, stream](const RecordedRequest& request) {
        const std::string key = request.param("courseId") + "/" + request.param("lesson") + "/" + request.param("subLesson");
        const core::Json& room = core::at(core::at(*data, "rooms"), key);
        if (!room.is_object())
            return Reply::json(core::Json::object(), 404);
        core::Json value = room;
        value["recordScreenRtmpUrl"] = stream;
        return envelope(value);
    });
    m_server.route("GET", "live", "/entry", [stream](const RecordedRequest& request) {
        return envelope(core::Json{{"pullAddressScreenRtmp", stream}, {"type", "live"}});
    });
}

} // namespace lmdemo
