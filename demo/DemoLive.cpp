/*
 * Plays the demo's live class. A scripted run of chat, notices, questions and answer statistics
 * (LiveScript) is paced against the clock from the moment a learner first enters a lesson being
 * taught, and is sent over the broker's push channel, while the live host's HTTP routes answer
 * entry, heartbeat, chat history, notices, messages and answers. The routes and the sender thread
 * share one State behind its mutex: an entry sets classStart and counts entries, messages and
 * answers queue there, and its condition variable wakes the sender. DemoPlatform::serveLive loads
 * live.json, turns its history and notice times into absolute send times, serves the looping
 * stream and then builds DemoLive and calls start() once, which launches the thread the destructor
 * joins.
 */
#include "demo/DemoLive.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include "demo/DemoCourses.h"
#include "demo/DemoLessons.h"
#include "demo/DemoPlatform.h"
#include "demo/LoopbackServer.h"
#include "demo/MqttBroker.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"

namespace lmdemo {

namespace {

// The push service's product domain for the course client: the course site's host.
const char* const kDomain = "course.example.test";

// Every successful reply is wrapped as {"issucc":1,"value":...}; submitAnswer builds its own
// failure reply with issucc 0.
Reply envelope(const core::Json& value) { return Reply::json(core::Json{{"issucc", 1}, {"value", value}}); }

// The key of the signs map, e.g. courseId "1025" and lessonId "3" give "1025/3"; validateAndEntry
// stores under it and heartbeat reads it back.
std::string lessonKey(const RecordedRequest& request) { return request.param("courseId") + "/" + request.param("lessonId"); }

} // namespace

namespace {

bool isChat(const core::Json& line)
{
    const std::string type = core::asText(core::at(line, "type"));
    // A line with no type counts as chat, so plain script lines need no type.
    return type.empty() || type == "chat";
}

bool isNotice(const core::Json& line)
{
    const std::string type = core::asText(core::at(line, "type"));
    return type == "noticeAll" || type == "noticeSingle";
}

// A line of the script with the seconds after the class's start it was said at.
core::Json saidAt(core::Json line, double second)
{
    // The line is taken by value, so the script's own copy stays unmarked; publishLines later
    // turns "second" into a send time.
    line["second"] = second;
    return line;
}

// When a line was said, in milliseconds since 1970 as the push channel and the notice list carry
// it: a notice pushed and the same notice listed have the same time.
double sentMs(double classStart, double second) { return (classStart + second) * 1000; }

} // namespace

// A script that is not an array becomes empty, so every query below sees zero lines.
LiveScript::LiveScript(core::Json lines) : m_lines(lines.is_array() ? std::move(lines) : core::Json::array())
{
    // Statistics name the question they count, so a learner's own answer can be added to them.
    std::string question;
    for (auto& line : m_lines) {
        const std::string type = core::asText(core::at(line, "type"));
        // Each statistics line without its own questionId takes that of the nearest question
        // before it; one before any question keeps none, and publishLines can then never recount
        // it.
        if (type == "question")
            question = core::asText(core::at(line, "questionId"));
        else if (type == "answerStatistics" && line.is_object() && !line.contains("questionId") && !question.empty())
            line["questionId"] = question;
    }
    const auto after = [this](size_t index) {
        const double seconds = core::asDouble(core::at(m_lines[index], "after"));
        // A line's "after" is the pause following it; a missing, zero or negative one falls back
        // to kLineInterval, so every pause is positive and m_chatPeriod is above zero whenever
        // there is chat.
        return seconds > 0 ? seconds : kLineInterval;
    };
    double t = 0;
    // The first kCatchUpLines lines all sit at second 0 and only later lines add their pauses:
    // with kCatchUpLines 3 and five lines pausing 4 each, times run 0, 0, 0, 4, 8 and the chat
    // passes start at 12.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        m_firstTimes.push_back(t);
        // The opening lines were said before anyone came.
        if (i + 1 >= kCatchUpLines)
            t += after(i);
    }
    m_chatStart = t;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (isChat(m_lines[i])) {
            // m_chat holds the script indices of chat lines, m_chatOffsets their starts within one
            // pass, m_chatPeriod the length of a pass.
            m_chat.push_back(i);
            m_chatOffsets.push_back(m_chatPeriod);
            m_chatPeriod += after(i);
        }
}

// Counts the lines said by `seconds` into the class, numbered straight through the first pass and
// then the endless chat passes; negative time or an empty script says nothing.
size_t LiveScript::saidBy(double seconds) const
{
    if (seconds < 0 || m_lines.empty())
        return 0;
    if (seconds < m_chatStart || m_chat.empty())
        return size_t(std::upper_bound(m_firstTimes.begin(), m_firstTimes.end(), seconds) - m_firstTimes.begin());
    // Whole chat passes, then the lines of the one under way.
    const double into = seconds - m_chatStart;
    const double passes = std::floor(into / m_chatPeriod);
    const double rest = into - passes * m_chatPeriod;
    const size_t inPass = size_t(std::upper_bound(m_chatOffsets.begin(), m_chatOffsets.end(), rest) - m_chatOffsets.begin());
    return m_lines.size() + size_t(passes) * m_chat.size() + inPass;
}

size_t LiveScript::lineIndex(size_t n) const
{
    return n < m_lines.size() ? n : m_chat[(n - m_lines.size()) % m_chat.size()];
}

core::Json LiveScript::line(size_t n) const
{
    if (n >= m_lines.size() && m_chat.empty())
        return nullptr;
    return m_lines[lineIndex(n)];
}

// The inverse of saidBy: number 7 in the example is 12 + 1 * 8 + 0 = 20; with no chat every number
// past the first pass reads m_chatStart.
double LiveScript::timeOf(size_t n) const
{
    if (n < m_lines.size())
        return m_firstTimes[n];
    if (m_chat.empty())
        return m_chatStart;
    const size_t k = n - m_lines.size();
    return m_chatStart + double(k / m_chat.size()) * m_chatPeriod + m_chatOffsets[k % m_chat.size()];
}

// What a learner entering `seconds` into the class is shown at once, in order: the newest chat
// lines, then every notice said so far, then the open question and its latest statistics.
core::Json LiveScript::catchUp(double seconds) const
{
    const size_t said = saidBy(seconds);
    // The newest chat lines, walking back at most one pass of the script.
    std::vector<core::Json> chat;
    // Walks back from the newest line said, keeping chat only, until kCatchUpLines are found or
    // the script's length plus kCatchUpLines numbers are looked at, so a script with little chat
    // keeps the walk short.
    for (size_t n = said, walked = 0; n > 0 && chat.size() < kCatchUpLines && walked < m_lines.size() + kCatchUpLines; --n, ++walked)
        if (const core::Json l = line(n - 1); isChat(l))
            chat.push_back(saidAt(l, timeOf(n - 1)));
    core::Json out = core::Json::array();
    // Collected newest first, sent oldest first.
    for (auto it = chat.rbegin(); it != chat.rend(); ++it)
        out.push_back(*it);
    // The teacher's notices stay in force for the whole class.
    const size_t first = std::min(said, m_lines.size());
    for (size_t i = 0; i < first; ++i)
        if (isNotice(m_lines[i]))
            out.push_back(saidAt(m_lines[i], m_firstTimes[i]));
    // A question asked and not yet stopped is open: the learner entering can still answer it.
    constexpr size_t none = size_t(-1);
    size_t question = none, statistics = none;
    // Replays the first pass: a new question drops earlier statistics, stopSubmitAnswer closes it,
    // and statistics before any question are ignored.
    for (size_t i = 0; i < first; ++i) {
        const std::string type = core::asText(core::at(m_lines[i], "type"));
        if (type == "question") {
            question = i;
            statistics = none;
        } else if (type == "answerStatistics" && question != none) {
            statistics = i;
        } else if (type == "stopSubmitAnswer") {
            question = statistics = none;
        }
    }
    if (question != none)
        out.push_back(saidAt(m_lines[question], m_firstTimes[question]));
    if (statistics != none)
        out.push_back(saidAt(m_lines[statistics], m_firstTimes[statistics]));
    return out;
}

// Turns the script's percentage shares into learner counts, adds the learner's answer and gives
// shares again: were kOtherLearners 20, shares 50 and 50 make 10 and 10, answer 1 makes 11 of 21,
// sent as "52" and "48".
core::Json DemoLive::countingAnswer(const core::Json& statistics, int answer)
{
    // The script's shares are of the others in the class; the learner makes one more.
    std::array<double, 5> counts{};
    // counts[0] stays zero; each share is clamped to 0..100 before scaling, and a missing one
    // gives zero.
    for (int option = 1; option <= 4; ++option)
        counts[size_t(option)] = std::round(std::clamp(core::asDouble(core::at(statistics, std::to_string(option))), 0.0, 100.0) *
                                            kOtherLearners / 100);
    // An answer outside 1..4 adds nobody, leaving the shares as rounded from the script.
    if (answer >= 1 && answer <= 4)
        counts[size_t(answer)] += 1;
    double total = 0;
    for (double c : counts)
        total += c;
    core::Json out = core::Json::object();
    for (int option = 1; option <= 4; ++option)
        out[std::to_string(option)] = std::to_string(total > 0 ? int(std::lround(counts[size_t(option)] * 100 / total)) : 0);
    return out;
}

// The state lives behind a shared_ptr that the route handlers capture instead of this; the courses
// are held by pointer and must outlive every route.
DemoLive::DemoLive(LoopbackServer& server, MqttBroker& broker, const DemoCourses& courses, core::Json data, std::string streamUrl,
                   std::string learnerId, std::string learnerNickname)
    : m_server(server), m_broker(broker), m_state(std::make_shared<State>())
{
    m_state->courses = &courses;
    // Parsed from data["live"] before data is moved into the state.
    m_state->script = std::make_shared<const LiveScript>(core::at(data, "live"));
    m_state->data = std::move(data);
    m_state->streamUrl = std::move(streamUrl);
    m_state->learnerId = std::move(learnerId);
    m_state->learnerNickname = std::move(learnerNickname);
}

DemoLive::~DemoLive()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the mutex, then the condition variable is woken, so a sender asleep in wait
        // sees it; join waits for its current pass to end.
        m_stop = true;
    }
    m_state->wake.notify_all();
    if (m_sender.joinable())
        m_sender.join();
}

core::Json DemoLive::chatElement(const core::Json& line, int64_t msgId, double timestampMs)
{
    const core::Json& type = core::at(line, "type");
    // A line without a string type goes out as chat.
    core::Json value{{"type", type.is_string() ? core::asText(type) : "chat"},
                     {"value", core::asText(core::at(line, "value"))},
                     {"senderId", core::asText(core::at(line, "senderId"))},
                     {"senderNickName", core::asText(core::at(line, "senderNickName"))},
                     {"senderAvatar", ""},
                     {"senderRole", core::asText(core::at(line, "senderRole"))}};
    // What control messages carry besides the line.
    for (const char* key : {"questionId", "answer", "answerStatistics", "sign"})
        if (const core::Json& member = core::at(line, key); !member.is_null())
            value[key] = member;
    // The content is the JSON text of {"value": value}, so a receiver parses twice; ids read
    // "live-<n>" from the running m_nextId.
    core::Json element{{"msgId", "live-" + std::to_string(msgId)},
                       {"timestamp", timestampMs},
                       {"message", {{"content", core::Json{{"value", value}}.dump()}}}};
    // A question travels beside the content, as a JSON text of its own.
    if (const core::Json& question = core::at(line, "questionContent"); !question.is_null())
        element["questionContent"] = question.dump();
    return element;
}

// Answers are copied under the lock so publishing runs without it. Returns publishBatch's result,
// which sendLoop takes as whether anyone heard.
bool DemoLive::publishLines(const core::Json& lines, double classStart)
{
    std::map<std::string, int> answers;
    {
        std::lock_guard lock(m_state->mutex);
        answers = m_state->answers;
    }
    core::Json elements = core::Json::array();
    for (core::Json line : lines) {
        // A statistics line for a question the learner answered is recounted with that answer.
        if (core::asText(core::at(line, "type")) == "answerStatistics")
            if (auto it = answers.find(core::asText(core::at(line, "questionId"))); it != answers.end())
                line["answerStatistics"] = countingAnswer(core::at(line, "answerStatistics"), it->second);
        const core::Json& second = core::at(line, "second");
        // A numeric "second" stamps classStart plus that second, matching allNotice's sendTime for
        // the same notice; a line without one, such as a learner's echo, takes the present time.
        elements.push_back(chatElement(line, m_nextId++, second.is_number() ? sentMs(classStart, second.get<double>()) : core::now() * 1000));
    }
    return m_broker.publishBatch(kDomain, "/specify", elements);
}

void DemoLive::start()
{
    auto state = m_state;
    m_server.route("GET", "live", "/validateAndEntry", [state](const RecordedRequest& request) {
        const std::string key = lessonKey(request);
        const DemoCourses::LiveLesson lesson = state->courses->liveLesson(request.param("courseId"), request.param("lessonId"));
        const bool teaching = lesson.teaching;
        // A lesson over plays its own recording.
        core::Json value{{"teachingNow", teaching},
                         {"pullAddressScreenRtmp", state->streamUrl},
                         {"recordScreenRtmpUrl", teaching ? state->streamUrl : lesson.recording},
                         {"userId", "demo"}};
        if (!lesson.title.empty())
            value["title"] = lesson.title;
        {
            std::lock_guard lock(state->mutex);
            // Each entry overwrites the lesson's sign, which later heartbeats hand back.
            state->signs[key] = request.param("sign");
            if (teaching) {
                // Only the run's first entry into any lesson being taught starts the class clock;
                // every such entry raises entries, which sendLoop watches to send a catch-up.
                if (!state->classEntered)
                    state->classStart = core::now();
                state->classEntered = true;
                ++state->entries;
            }
        }
        state->wake.notify_all();
        return envelope(value);
    });
    m_server.route("GET", "live", "/heartbeat", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        // A lesson never entered gets no sign member.
        core::Json value{{"t", 30}};
        if (auto it = state->signs.find(lessonKey(request)); it != state->signs.end())
            value["sign"] = it->second;
        return envelope(value);
    });
    // Leaving changes no state: the same fixed reply every time.
    m_server.reply("GET", "live", "/leave", envelope(nullptr));
    m_server.route("GET", "live", "/chatRecords", [state](const RecordedRequest& request) {
        // The class of the script has its history; every other lesson that of its recording.
        const core::Json& live = core::at(state->data, "class");
        const bool scripted = request.param("courseId") == core::asText(core::at(live, "courseId")) &&
                              request.param("lessonId") == core::asText(core::at(live, "lessonId"));
        // recorded is built only for lessons outside the script; history refers to it or to data.
        const core::Json recorded = scripted ? core::Json() : state->courses->recordedChat(request.param("courseId"), request.param("lessonId"));
        const core::Json& history = scripted ? core::at(state->data, "history") : recorded;
        // A negative start reads 0, a page holds at most 200 lines, and a start past the end gives
        // an empty page.
        const size_t start = size_t(std::max<int64_t>(0, core::leadingInteger(request.param("start"))));
        const size_t length = size_t(std::clamp<int64_t>(core::leadingInteger(request.param("length")), 0, 200));
        core::Json page = core::Json::array();
        for (size_t i = start; i < history.size() && page.size() < length; ++i)
            page.push_back(history[i]);
        return envelope(page);
    });
    m_server.route("POST", "live", "/pushChatMsgGroup", [state](const RecordedRequest& request) {
        const std::string text = request.formValue("content").substr(0, 500);
        {
            std::lock_guard lock(state->mutex);
            // Empty messages are dropped, as are new ones once 100 wait; the reply succeeds either
            // way.
            if (!text.empty() && state->outgoing.size() < 100)
                state->outgoing.push_back(
                    core::Json{{"senderId", state->learnerId}, {"senderNickName", state->learnerNickname}, {"senderRole", "0"}, {"value", text}});
        }
        state->wake.notify_all();
        return envelope(nullptr);
    });
    m_server.route("GET", "live", "/allNotice", [state](const RecordedRequest& request) {
        const std::string courseId = request.param("courseId"), lesson = request.param("lessonId");
        core::Json notices = core::Json::array();
        for (const auto& notice : core::at(state->data, "notices"))
            if (core::asText(core::at(notice, "courseId")) == courseId && core::asText(core::at(notice, "lessonId")) == lesson)
                notices.push_back(notice);
        // The notices the class under way has given so far, as its learners were told them.
        const core::Json& live = core::at(state->data, "class");
        double start = 0;
        {
            std::lock_guard lock(state->mutex);
            // Before any class has started only live.json's notices are listed.
            if (!state->classEntered)
                return envelope(notices);
            start = state->classStart;
        }
        if (courseId != core::asText(core::at(live, "courseId")) || lesson != core::asText(core::at(live, "lessonId")))
            return envelope(notices);
        size_t k = 0;
        // Class notices are those catchUp shows now, numbered from 1 on each call, with the send
        // time the push channel gave them.
        for (const auto& line : state->script->catchUp(core::now() - start))
            if (isNotice(line))
                notices.push_back({{"id", "class-notice-" + std::to_string(++k)},
                                   {"courseId", courseId},
                                   {"lessonId", lesson},
                                   {"type", core::at(line, "type")},
                                   {"showInRecord", true},
                                   {"value", core::asText(core::at(line, "value"))},
                                   {"sendTime", sentMs(start, core::asDouble(core::at(line, "second")))}});
        return envelope(notices);
    });
    m_server.route("POST", "live", "/submitAnswer", [state](const RecordedRequest& request) {
        const int64_t answer = core::leadingInteger(request.formValue("answer"));
        const std::string question = request.formValue("questionId").substr(0, 100);
        // Only answers 1 to 4 to a named question are kept; anything else gets issucc 0.
        if (question.empty() || answer < 1 || answer > 4)
            return Reply::json(core::Json{{"issucc", 0}, {"reason", "bad answer"}});
        {
            // The statistics still to go out count it; the script's questions bound the map.
            std::lock_guard lock(state->mutex);
            // A new question is admitted while fewer than 100 are held; a known one is
            // overwritten, so the last answer counts.
            if (state->answers.size() < 100 || state->answers.contains(question))
                state->answers[question] = int(answer);
        }
        return envelope(nullptr);
    });
    // The thread uses this, so the destructor joins it before members go.
    m_sender = std::thread([this] {
        nameThread("demo-live");
        sendLoop();
    });
}

uint64_t DemoLive::echoTries() const
{
    std::lock_guard lock(m_state->mutex);
    // Counts every publish attempt of a learner's line, unheard ones included.
    return m_state->echoTries;
}

// One tick per 50 ms: a queued learner line first, otherwise, once a class is entered, a catch-up
// for a new entry or the script lines fallen due.
void DemoLive::sendLoop()
{
    using Clock = std::chrono::steady_clock;
    const LiveScript& script = *m_state->script;
    size_t said = 0;          // script lines sent so far
    uint64_t told = 0;        // entries given the class as it is
    uint64_t waiting = 0;     // the entry whose catch-up waits
    Clock::time_point since;  // ... since then
    while (!m_stop) {
        {
            // Until somebody enters a class or sends a line there is nothing to pace: sleep.
            std::unique_lock lock(m_state->mutex);
            // Once a class is entered the predicate is true at once, so from then on the loop
            // never sleeps here.
            m_state->wake.wait(lock, [this] { return m_stop || m_state->classEntered || !m_state->outgoing.empty(); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        core::Json echo;
        bool entered = false;
        double start = 0;
        uint64_t entries = 0;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->outgoing.empty()) {
                // One learner line per tick, taken ahead of the script.
                echo = std::move(m_state->outgoing.front());
                m_state->outgoing.pop_front();
            }
            entered = m_state->classEntered;
            start = m_state->classStart;
            entries = m_state->entries;
        }
        if (!echo.is_null()) {
            // A learner's line waits for a listener (one reconnecting, say) rather than vanish.
            const bool heard = publishLines(core::Json::array({echo}), 0);
            std::lock_guard lock(m_state->mutex);
            if (!heard)
                m_state->outgoing.push_front(std::move(echo));
            ++m_state->echoTries;
            continue;
        }
        if (!entered)
            continue;
        const double t = core::now() - start;
        const size_t due = script.saidBy(t);
        // A rise in entries starts a 500 ms wait, timed from when this loop first sees it; another
        // entry within it restarts the wait.
        if (entries != told) {
            // A learner came in: once their screen listens, the class as it is, in one batch.
            if (entries != waiting) {
                waiting = entries;
                since = Clock::now();
            }
            if (Clock::now() - since < std::chrono::milliseconds(500))
                continue;
            const core::Json burst = script.catchUp(t);
            // The entry counts as told once the burst is empty, heard or 15 s old; until then it
            // is retried each tick. said jumps to due either way, so lines the burst covered are
            // not sent one by one.
            if (burst.empty() || publishLines(burst, start) || Clock::now() - since > std::chrono::seconds(15))
                told = entries;
            said = due;
            continue;
        }
        // Lines fall due on the clock whether anyone listens or not; after a long quiet spell only
        // the newest go out.
        if (due > said + LiveScript::kCatchUpLines)
            said = due - LiveScript::kCatchUpLines;
        for (; said < due; ++said)
            publishLines(core::Json::array({saidAt(script.line(said), script.timeOf(said))}), start);
    }
}

std::string DemoPlatform::liveStreamUrl() const { return m_server.url("live", std::string("/demo/live/") + kDemoLiveLoop); }

void DemoPlatform::serveLive()
{
    const auto text = core::File::read(m_dataDir / "live.json");
    // A missing or unreadable live.json gives an empty object: no script, history or notices.
    auto data = core::parseJson(text.value_or("")).value_or(core::Json::object());
    // The chat history and the notices are timed from the start of the class they belong to.
    const core::Json& lesson = core::at(data, "class");
    // Times are anchored at the lesson's scheduled start, or at the present when the courses do
    // not know it.
    core::Seconds start = m_courses.lessonStart(core::asText(core::at(lesson, "courseId")), core::asText(core::at(lesson, "lessonId")));
    if (start == 0)
        start = core::now();
    for (const char* list : {"history", "notices"})
        if (data.is_object() && data.contains(list) && data[list].is_array())
            for (auto& line : data[list])
                if (line.is_object() && line.contains("second")) {
                    // e.g. a line at second 30 of a lesson starting at S reads sendTime (S + 30) *
                    // 1000.
                    line["sendTime"] = (start + core::asDouble(line["second"])) * 1000;
                    line.erase("second");
                }
    // Tens of megabytes, read from the file as the player asks for them: nothing held in memory.
    m_server.serveFileFrom("live", std::string("/demo/live/") + kDemoLiveLoop, lessonsDir() / kDemoLiveLoop);
    const DemoLearner one = learner();
    // A learner without a nickname appears in the class as "我".
    m_live = std::make_unique<DemoLive>(m_server, m_broker, m_courses, std::move(data), liveStreamUrl(), one.id,
                                        one.nickname.empty() ? "我" : one.nickname);
    m_live->start();
}

} // namespace lmdemo
