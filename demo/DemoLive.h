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
#include <vector>

#include "platform/core/Json.h"

namespace lmdemo {

class DemoCourses;
class LoopbackServer;
class MqttBroker;

// A class's scripted lines placed on the demo clock, from the class's start: the first
// kCatchUpLines are said at the start (the class was under way before anyone came), each later
// line after the previous one by its "after" seconds (the usual interval without one). The
// teacher's notices, questions, statistics and stops are said on the first pass only, so a
// question is never asked again and a notice never repeated; the chat lines go round after it.
// A notice, once said, stays in force for the rest of the class.
// Lines are numbered over the whole run: the first pass, then the chat passes.
class LiveScript {
public:
    // Seconds between two lines by default.
    static constexpr double kLineInterval = 1.5;
    // Chat lines a learner entering hears at once: the newest said.
    static constexpr size_t kCatchUpLines = 10;

    explicit LiveScript(core::Json lines);
    // How many lines are said by `seconds` after the start.
    size_t saidBy(double seconds) const;
    // Line number n and the seconds after the start it is said at (null past a script of
    // teacher's lines only).
    core::Json line(size_t n) const;
    double timeOf(size_t n) const;
    // What a learner entering `seconds` after the start is told at once: the newest chat lines
    // said, the notices given, then a question still open, with its statistics once they are out.
    // Each line carries "second": the seconds after the start it was said at.
    core::Json catchUp(double seconds) const;

private:
    size_t lineIndex(size_t n) const;

    core::Json m_lines;
    std::vector<double> m_firstTimes;  // each line of the first pass
    double m_chatStart = 0;            // the first chat pass begins
    std::vector<size_t> m_chat;        // the chat lines' indices
    std::vector<double> m_chatOffsets; // from the start of a chat pass
    double m_chatPeriod = 0;
};

// The demo's live host. "validateAndEntry" answers the lesson's mode from the course records
// (a lesson taught now plays the live stream, the others its recording), "heartbeat" answers every 30 s
// with the sign of the latest entry to that lesson (so a second device ends the first one's
// visit), "chatRecords" pages the lesson's history, "leave" is taken, and a line sent with
// "pushChatMsgGroup" comes back through the broker double as the class's chat does (held until a
// client is connected to hear it, as a push service holds a message for a device), "allNotice"
// lists the lesson's notices (with those the class has given so far) and "submitAnswer" takes an
// option 1 to 4, counted in that question's statistics from then on. While a class is entered,
// the scripted lines of live.json go out as LiveScript places them on the demo clock, each with
// the time it was said: chat, and the teacher's
// notice, question, statistics and stop (sent with the teacher's role, the mark of a message
// that may steer the classroom). Each entry is told the class as it is: the newest lines said,
// the notices in force and a question still open.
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
    // How often the sender has tried to echo a learner's line so far.
    uint64_t echoTries() const;

    // One push-channel element carrying a chat line (an object with the sender and the text).
    static core::Json chatElement(const core::Json& line, int64_t msgId, double timestampMs);
    // The script's statistics (each option's share of the others in the class, "1" to "4") with
    // the learner's own answer counted among them, as shares in whole percent.
    static core::Json countingAnswer(const core::Json& statistics, int answer);
    // The others in the class the script's shares are of.
    static constexpr double kOtherLearners = 49;

private:
    // What the handlers share: held by each of them, so a request still in flight while the demo
    // goes never reaches a freed object. Only the sender talks to the broker.
    struct State {
        const DemoCourses* courses = nullptr;
        std::shared_ptr<const LiveScript> script; // live.json's "live", never changed
        core::Json data;
        std::string streamUrl;
        std::string learnerId, learnerNickname;
        std::mutex mutex;
        std::condition_variable wake; // the sender sleeps on it until a class is entered or a line sent
        std::map<std::string, std::string> signs; // "course/lesson" -> sign of the latest entry
        std::deque<core::Json> outgoing;          // lines learners sent, to echo first
        std::map<std::string, int> answers;       // question id -> the learner's option
        bool classEntered = false;
        double classStart = 0;        // demo clock, seconds: the script's start, at the first entry
        uint64_t entries = 0;         // entries to the class taught now
        uint64_t echoTries = 0;       // attempts to echo a learner's line
    };

    void sendLoop();
    // Sends the lines as one batch of elements, each stamped with the time it was said ("second"
    // after classStart) or else now; false when nobody was connected to hear them.
    bool publishLines(const core::Json& lines, double classStart);

    LoopbackServer& m_server;
    MqttBroker& m_broker;
    std::shared_ptr<State> m_state;
    int64_t m_nextId = 1;
    std::atomic<bool> m_stop{false};
    std::thread m_sender;
};

} // namespace lmdemo
