#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/JsonFwd.h"
#include "platform/net/HttpClient.h"

class LMDelayedCalls;
class LMHTTPManager;
class LMValidateResponseItem;

// One learner's visit to a lesson with the live host: the entry ("validateAndEntry") with a new
// entry sign, the attendance heartbeat, "leave", and the eject when the host or the class says
// another device of the same account took the lesson over. It sends every live-host call of
// the classroom screens with the screen's own time-out.
//   session.setIds("1024", "1", "2");
//   session.enter([](auto& item, auto& value) { ... }, [] { failed(); });
// Main thread. Its replies and delayed calls run only while the owner given lives.
class LMLiveSession {
public:
    // Seconds the live host is given for each request.
    static constexpr core::Seconds kRequestTimeout = 3;
    static constexpr core::Seconds kFirstHeartbeatDelay = 60;
    // The shortest wait between heartbeats, whatever the host asks.
    static constexpr core::Seconds kMinHeartbeatDelay = 1;
    // How long an eject's hint shows before the visit ends.
    static constexpr core::Seconds kEjectDelay = 1;

    using Entered = std::function<void(const std::shared_ptr<LMValidateResponseItem>& item, const core::Json& value)>;
    // hint: the text shown while the visit ends.
    using Eject = std::function<void(const std::string& hint)>;

    // A live-host reply that carries nothing: none, null, or an empty object or list.
    static bool isEmptyReply(const std::optional<core::Json>& reply);

    LMLiveSession(std::weak_ptr<void> owner, LMDelayedCalls& calls);
    ~LMLiveSession();

    void setIds(std::string courseID, std::string lesson, std::string subLesson);
    const std::string& courseID() const { return m_courseID; }
    const std::string& lesson() const { return m_lesson; }
    const std::string& subLesson() const { return m_subLesson; }
    std::string lessonID() const;
    bool hasIds() const { return !m_courseID.empty() && !m_lesson.empty() && !m_subLesson.empty(); }

    // Live mode: the last entry reply said the lesson is taught now.
    bool live() const { return m_live; }
    // An entry reply has come.
    bool entered() const { return m_entered; }
    // An entry reply has come and said recorded mode.
    bool recorded() const { return m_entered && !m_live; }
    // Events come in pairs by mode.
    const char* eventName(const char* liveName, const char* recordName) const { return m_live ? liveName : recordName; }

    // A live-host call: the request layer's fields, the live fields unless withLiveFields is
    // false, and the session's time-out. The completion runs only while the owner lives.
    std::shared_ptr<net::HttpOperation> request(const std::string& method, const std::string& path, core::Json parameters,
                                                bool withLiveFields, net::Completion completion);
    core::Json commonFields() const;

    // Upper-case hexadecimal MD5 of the text's bytes up to its first zero byte.
    static std::string md5(const std::string& text);
    // A new entry sign, stored for the heartbeat and "stopPlay" checks.
    std::string entrySign();

    // Sends the entry with a new sign. entered gets the reply's item and "value"; a transport
    // error or an empty reply calls failed.
    void enter(Entered entered, std::function<void()> failed);

    // What ends the visit when another device took it over.
    void setEject(Eject eject) { m_eject = std::move(eject); }
    // The first heartbeat 60 seconds from now, the next ones when the host says. Once per
    // visit: false when already started.
    bool startAttendance();
    bool attending() const { return m_attending; }
    void heartBeat();
    // A "stopPlay" of the class: ejects unless it carries this device's sign.
    void stopPlay(const std::string& sign);
    void leave();

private:
    void didHeartbeat(const std::optional<core::Json>& reply, const std::optional<net::Error>& error);
    bool isOwnSign(const std::string& sign) const;
    void eject(const std::string& hint);

    std::weak_ptr<void> m_owner;
    LMDelayedCalls& m_calls;
    std::shared_ptr<LMHTTPManager> m_manager;
    std::string m_courseID, m_lesson, m_subLesson;
    bool m_live = false;
    bool m_entered = false;
    bool m_attending = false;
    Eject m_eject;
};
