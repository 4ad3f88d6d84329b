#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "demo/DemoAccountServer.h"
#include "demo/DemoCoins.h"
#include "demo/DemoCourses.h"
#include "demo/DemoLive.h"
#include "demo/DemoOrders.h"
#include "demo/DemoSignUp.h"
#include "demo/DemoWorld.h"
#include "demo/LoopbackServer.h"
#include "demo/MqttBroker.h"
#include "platform/core/Json.h"

namespace lmdemo {

// The embedded demo platform: the loopback platform fed with demo data (demo/data) and
// images it draws itself, so the client can run with no outside host. Loopback only. One demo
// learner (learner.json) can sign in with mail and password. The push broker listens on its own
// loopback port. What the learner does (sessions, orders, coins, addresses, the bound phone) and
// the world's clock origin are kept in the home (DemoWorld), one write for each request that
// changes them, so a later start on the same home goes on with the same world; a fresh home starts
// a fresh one.
//   DemoPlatform demo;  demo.start();   // every host role now answers on 127.0.0.1
class DemoPlatform {
public:
    // The SMS code the demo accepts when a phone number is bound.
    static constexpr const char* kDemoSmsCode = "123456";
    // Requests each of the demo's listeners (HTTP, HTTPS) serves at once: a playing video and a
    // download hold one each while they last.
    static constexpr size_t kServerWorkers = 6;

    explicit DemoPlatform(std::filesystem::path dataDir = defaultDataDir());
    void start();
    // Before start: the world kept in the home is set aside (DemoWorld::setAside), and a fresh one,
    // kept from then on, takes its place.
    void setFreshWorld(bool fresh) { m_freshWorld = fresh; }
    // The world's clock origin, from start() on: the moment it first started, which its records
    // are dated from (every course but the one taught now places its lessons around its day).
    core::Seconds origin() const { return m_origin; }
    LoopbackServer& server() { return m_server; }
    // Before start: runs whose stalled replies each hold a worker need more than the few a person's
    // client does.
    void setServerWorkers(size_t workers) { m_serverWorkers = workers; }
    // The push broker: answers the push service's acknowledgements for any product domain.
    MqttBroker& broker() { return m_broker; }
    // The live host once started.
    DemoLive* live() { return m_live.get(); }
    // The demo learner's orders and delivery addresses; a sign-up adds its order here.
    DemoOrders& orders() { return m_orders; }
    // Paid and free sign-ups; each adds its order to orders().
    DemoSignUp& signUp() { return m_signUp; }
    // The course records, as every course reply shows them.
    const DemoCourses& courses() const { return m_courses; }

    static std::filesystem::path defaultDataDir();
    // The learner of the data folder's "learner.json" (an empty mail when it is missing).
    DemoLearner learner() const;
    // The PNG the demo serves for an image name such as "banner-ielts" ("" for a bad name).
    std::string imageBytes(const std::string& name) const;
    // The season's campaign the banner page and its picture name at that time ("冬季充电季" in
    // December).
    static std::string campaign(core::Seconds at);
    // The lesson videos it serves for download, as lesson records ("name", "downloadUrl", "size",
    // "md5"), for demo data that offers lessons; filled by start().
    const core::Json& lessonRecords() const { return m_lessonRecords; }
    static std::filesystem::path lessonsDir();

    // Takes the usage-analytics uploads enciphered with uploadKey: each batch is deciphered and
    // unpacked, its record lines kept (analyticsLines(), the newest kAnalyticsLinesKept of a whole
    // session), and confirmed; anything else is refused.
    // Install activations are confirmed too.
    void acceptAnalytics(const std::string& uploadKey);
    std::vector<std::string> analyticsLines() const;
    static constexpr size_t kAnalyticsLinesKept = 1000;
    // The demo learner's study coins (data folder's "coins.json"), from construction on.
    DemoCoins& coins() { return *m_coins; }

    // Whether the request carries a session of the demo learner: only such a request is answered
    // with what the learner owns and has. Any thread.
    bool signedIn(const RecordedRequest& request) const;

private:
    size_t m_serverWorkers = kServerWorkers;
    // imageBytes's picture, drawn on the calling thread.
    std::string drawImage(const std::string& name) const;
    // Phone binding codes, the feedback and survey forms, the customer-service pages.
    void serveAccountServices();
    // The outside platforms' web sign-in pages, which hand back tokens the account server takes.
    void serveSocialSignIn();
    void serveLessons();
    // The live host: entry, heartbeats, chat pages and sending, the live stream (DemoLive).
    void serveLive();
    // What a class taught now plays: the live stream, looped for a whole lesson.
    std::string liveStreamUrl() const;
    // The learner's courses ("mycourse.json") and the zones' course lists ("list.json"), from the
    // course records.
    void serveMyCourses();
    // The message centre's messages and the push server's registration and binding.
    void serveMessages();
    // Balance, packages, records and the receipt check of the course API; the store's packages.
    void serveCoins();
    // Orders, parcels, the cancel survey and delivery addresses (DemoOrders.cpp).
    void serveOrders();
    // The sign-up summary and the paid and free sign-ups (DemoSignUp.cpp).
    void serveSignUp();
    // The network optimisation lookups with a CDN vendor double, the emoji list and the older
    // live room's calls (DemoReplay.cpp).
    void serveReplay();
    void serveFile(const std::string& role, const std::string& path, const std::string& file, const std::string& contentType);
    // Whether a world kept earlier holds what each part takes back.
    bool keptWorldHolds(const core::Json& saved) const;
    // Writes the world as it stands now; any thread.
    void keepWorld();
    // A part's change: kept when the request being served on this thread is answered, so each
    // request's changes land in one write; kept at once outside a request.
    void worldChanged();
    // The server's handler scope: a handler's changes kept once, after it returns.
    Reply keepingChanges(const RecordedRequest& request, const Handler& handler);

    std::filesystem::path m_dataDir;
    // Before the server and the parts it serves, which keep the world as they change it.
    bool m_freshWorld = false;
    core::Seconds m_origin = 0;
    std::optional<DemoWorld> m_world;
    // What the message announcing the latest recharge says, as of the world's origin:
    // "recharge", "rechargeTime" (ms) and "balance".
    core::Json m_messageFacts = core::Json::object();
    // Before the server, which stops (ending every handler) before the accounts go.
    std::unique_ptr<DemoAccountServer> m_accounts;
    DemoOrders m_orders;
    // The course records every course reply is made from; a course is the learner's while its
    // paid order stands.
    DemoCourses m_courses{m_orders};
    DemoSignUp m_signUp{m_orders, m_courses};
    std::unique_ptr<DemoCoins> m_coins;
    LoopbackServer m_server;
    MqttBroker m_broker;
    // After the broker and the server: its sender stops before either goes.
    std::unique_ptr<DemoLive> m_live;
    core::Json m_lessonRecords = core::Json::array();
    mutable std::mutex m_analyticsMutex;
    std::vector<std::string> m_analyticsLines;
};

} // namespace lmdemo
