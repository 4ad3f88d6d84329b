#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/Json.h"

namespace lmdemo {

class DemoCourses;
class LoopbackServer;
class MqttBroker;

// The order and pace of a class's scripted lines: each line after the previous one by its
// "after" seconds (the usual interval without one), the first kCatchUpLines at once for a
// learner who just joined; the teacher's notices, questions, statistics and stops are said on
// the first pass only, so a question is never asked again and a notice never repeated.
class LiveScript {
public:
    // Seconds between two lines by default.
    static constexpr double kLineInterval = 1.5;
    // Lines sent at once to a class just entered.
    static constexpr size_t kCatchUpLines = 10;

    explicit LiveScript(core::Json lines);
    // The line to say next (null when the script has none) and the seconds to wait after it.
    std::pair<core::Json, double> current() const;
    // Moves on past the line said (or skipped).
    void advance();

private:
    bool sayable(size_t index) const;

    core::Json m_lines;
    size_t m_next = 0;
};

// The demo's live host. "validateAndEntry" answers the lesson's mode from the course records
// (a lesson taught now plays the live stream, the others its recording), "heartbeat" answers every 30 s
// with the sign of the latest entry to that lesson (so a second device ends the first one's
// visit), "chatRecords" pages the lesson's history, "leave" is taken, and a line sent with
// "pushChatMsgGroup" comes back through the broker double as the class's chat does, "allNotice"
// lists the lesson's notices and "submitAnswer" takes an option 1 to 4. While a class is
// entered, the scripted lines of live.json go out as LiveScript paces them: chat, and the
// teacher's notice, question, statistics and stop (sent with the teacher's role, the mark of a
// message that may steer the classroom).
//   DemoLive live(server, broker, courses, data);  live.start();
// Handlers run on the server's threads; the sender has its own, stopped by the destructor.
class DemoLive {
public:
    // A line sent comes back under the learner's id and nickname.
    DemoLive(LoopbackServer& server, MqttBroker& broker, const DemoCourses& courses, core::Json data, std::string streamUrl,
             std::string learnerId, std::string learnerNickname);
    ~DemoLive();
    DemoLive(const DemoLive&) = delete;
    DemoLive& operator=(const DemoLive&) = delete;

    void start();

    // One push-channel element carrying a chat line (an object with the sender and the text).
    static core::Json chatElement(const core::Json& line, int64_t msgId, double timestampMs);

private:
    // What the handlers share: held by each of them, so a request still in flight while the demo
    // goes never reaches a freed object. Only the sender talks to the broker.
    struct State {
        const DemoCourses* courses = nullptr;
        core::Json data;
        std::string streamUrl;
        std::string learnerId, learnerNickname;
        std::mutex mutex;
        std::condition_variable wake; // the sender sleeps on it until a class is entered or a line sent
        std::map<std::string, std::string> signs; // "course/lesson" -> sign of the latest entry
        std::deque<core::Json> outgoing;          // lines learners sent, to echo first
        bool classEntered = false;
    };

    void sendLoop();
    bool publishLine(const core::Json& line);

    LoopbackServer& m_server;
    MqttBroker& m_broker;
    std::shared_ptr<State> m_state;
    int64_t m_nextId = 1;
    std::atomic<bool> m_stop{false};
    std::thread m_sender;
};

} // namespace lmdemo
