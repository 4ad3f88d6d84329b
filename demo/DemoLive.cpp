#include "demo/DemoLive.h"

#include <algorithm>
#include <chrono>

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

Reply envelope(const core::Json& value) { return Reply::json(core::Json{{"issucc", 1}, {"value", value}}); }

std::string lessonKey(const RecordedRequest& request) { return request.param("courseId") + "/" + request.param("lessonId"); }

} // namespace

LiveScript::LiveScript(core::Json lines) : m_lines(lines.is_array() ? std::move(lines) : core::Json::array()) {}

bool LiveScript::sayable(size_t index) const
{
    const core::Json& line = m_lines[index % m_lines.size()];
    const std::string type = core::asText(core::at(line, "type"));
    return index < m_lines.size() || type.empty() || type == "chat";
}

std::pair<core::Json, double> LiveScript::current() const
{
    size_t index = m_next;
    // A script of teacher's lines only has nothing left to say after its first pass.
    for (size_t tries = 0; tries < m_lines.size() && !sayable(index); ++tries)
        ++index;
    if (m_lines.empty() || !sayable(index))
        return {nullptr, kLineInterval};
    const core::Json& line = m_lines[index % m_lines.size()];
    const double after = index + 1 < kCatchUpLines ? 0.1 : core::asDouble(core::at(line, "after"));
    return {line, after > 0 ? after : kLineInterval};
}

void LiveScript::advance()
{
    if (m_lines.empty())
        return;
    for (size_t tries = 0; tries < m_lines.size() && !sayable(m_next); ++tries)
        ++m_next;
    ++m_next;
}

DemoLive::DemoLive(LoopbackServer& server, MqttBroker& broker, const DemoCourses& courses, core::Json data, std::string streamUrl,
                   std::string learnerId, std::string learnerNickname)
    : m_server(server), m_broker(broker), m_state(std::make_shared<State>())
{
    m_state->courses = &courses;
    m_state->data = std::move(data);
    m_state->streamUrl = std::move(streamUrl);
    m_state->learnerId = std::move(learnerId);
    m_state->learnerNickname = std::move(learnerNickname);
}

DemoLive::~DemoLive()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_stop = true;
    }
    m_state->wake.notify_all();
    if (m_sender.joinable())
        m_sender.join();
}

core::Json DemoLive::chatElement(const core::Json& line, int64_t msgId, double timestampMs)
{
    const core::Json& type = core::at(line, "type");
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
    core::Json element{{"msgId", "live-" + std::to_string(msgId)},
                       {"timestamp", timestampMs},
                       {"message", {{"content", core::Json{{"value", value}}.dump()}}}};
    // A question travels beside the content, as a JSON text of its own.
    if (const core::Json& question = core::at(line, "questionContent"); !question.is_null())
        element["questionContent"] = question.dump();
    return element;
}

bool DemoLive::publishLine(const core::Json& line)
{
    const double now = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    return m_broker.publishBatch(kDomain, "/specify", core::Json::array({chatElement(line, m_nextId++, now)}));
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
            state->signs[key] = request.param("sign");
            state->classEntered = state->classEntered || teaching;
        }
        state->wake.notify_all();
        return envelope(value);
    });
    m_server.route("GET", "live", "/heartbeat", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        core::Json value{{"t", 30}};
        if (auto it = state->signs.find(lessonKey(request)); it != state->signs.end())
            value["sign"] = it->second;
        return envelope(value);
    });
    m_server.reply("GET", "live", "/leave", envelope(nullptr));
    m_server.route("GET", "live", "/chatRecords", [state](const RecordedRequest& request) {
        // The class of the script has its history; every other lesson that of its recording.
        const core::Json& live = core::at(state->data, "class");
        const bool scripted = request.param("courseId") == core::asText(core::at(live, "courseId")) &&
                              request.param("lessonId") == core::asText(core::at(live, "lessonId"));
        const core::Json recorded = scripted ? core::Json() : state->courses->recordedChat(request.param("courseId"), request.param("lessonId"));
        const core::Json& history = scripted ? core::at(state->data, "history") : recorded;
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
            if (!text.empty() && state->outgoing.size() < 100)
                state->outgoing.push_back(
                    core::Json{{"senderId", state->learnerId}, {"senderNickName", state->learnerNickname}, {"senderRole", "0"}, {"value", text}});
        }
        state->wake.notify_all();
        return envelope(nullptr);
    });
    m_server.route("GET", "live", "/allNotice", [state](const RecordedRequest& request) {
        const std::string lesson = request.param("lessonId");
        core::Json notices = core::Json::array();
        for (const auto& notice : core::at(state->data, "notices"))
            if (core::asText(core::at(notice, "courseId")) == request.param("courseId") && core::asText(core::at(notice, "lessonId")) == lesson)
                notices.push_back(notice);
        return envelope(notices);
    });
    m_server.route("POST", "live", "/submitAnswer", [](const RecordedRequest& request) {
        const int64_t answer = core::leadingInteger(request.formValue("answer"));
        if (request.formValue("questionId").empty() || answer < 1 || answer > 4)
            return Reply::json(core::Json{{"issucc", 0}, {"reason", "bad answer"}});
        return envelope(nullptr);
    });
    m_sender = std::thread([this] {
        nameThread("demo-live");
        sendLoop();
    });
}

void DemoLive::sendLoop()
{
    LiveScript script(core::at(m_state->data, "live"));
    auto due = std::chrono::steady_clock::now();
    while (!m_stop) {
        {
            // Until somebody enters a class or sends a line there is nothing to pace: sleep.
            std::unique_lock lock(m_state->mutex);
            m_state->wake.wait(lock, [this] { return m_stop || m_state->classEntered || !m_state->outgoing.empty(); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        core::Json echo;
        bool scripted = false;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->outgoing.empty()) {
                echo = std::move(m_state->outgoing.front());
                m_state->outgoing.pop_front();
            } else {
                scripted = m_state->classEntered && std::chrono::steady_clock::now() >= due;
            }
        }
        if (!echo.is_null()) {
            publishLine(echo);
        } else if (scripted) {
            auto [line, after] = script.current();
            if (line.is_null())
                continue;
            // A line nobody was connected to hear is said again on the next turn.
            if (publishLine(line))
                script.advance();
            due = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(after));
        }
    }
}

void DemoPlatform::serveLive()
{
    const auto text = core::File::read(m_dataDir / "live.json");
    auto data = core::parseJson(text.value_or("")).value_or(core::Json::object());
    // The chat history and the notices are timed from the start of the class they belong to.
    const core::Json& lesson = core::at(data, "class");
    core::Seconds start = m_courses.lessonStart(core::asText(core::at(lesson, "courseId")), core::asText(core::at(lesson, "lessonId")));
    if (start == 0)
        start = core::now();
    for (const char* list : {"history", "notices"})
        if (data.is_object() && data.contains(list) && data[list].is_array())
            for (auto& line : data[list])
                if (line.is_object() && line.contains("second")) {
                    line["sendTime"] = (start + core::asDouble(line["second"])) * 1000;
                    line.erase("second");
                }
    const std::string path = std::string("/demo/live/") + kDemoLiveStream.name;
    if (auto bytes = core::File::read(lessonsDir() / kDemoLiveStream.name); bytes && !bytes->empty())
        m_server.serveFile("live", path, std::move(*bytes));
    const DemoLearner one = learner();
    m_live = std::make_unique<DemoLive>(m_server, m_broker, m_courses, std::move(data), m_server.url("live", path), one.id,
                                        one.nickname.empty() ? "我" : one.nickname);
    m_live->start();
}

} // namespace lmdemo
