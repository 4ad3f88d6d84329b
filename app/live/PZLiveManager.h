#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/WObject.h"
#include "platform/net/HttpClient.h"

// Helpers of the older live room.
class PZUtils {
public:
    // This installation's identifier, sent where the room's requests name the device: a random id
    // made once, never a hardware address.
    static std::string deviceIdentifier();
    // Upper-case hexadecimal MD5 of the text's bytes up to its first zero byte.
    static std::string md5(const std::string& text);
};

// The older live room's own request manager for the live host, over https. Every request with
// parameters carries the seven common fields, which win over the caller's keys of the same name.
// Main thread.
class PZLiveRequest {
public:
    static std::shared_ptr<PZLiveRequest> liveManager();

    std::shared_ptr<net::HttpOperation> GET(const std::string& path, const core::Json& parameters, net::Completion complete);
    core::Json commonParam();
    const std::string& macaddress();
    const std::shared_ptr<net::HttpClient>& client() const { return m_client; }

    // Made by liveManager only.
    explicit PZLiveRequest(const std::string& baseURL);

private:
    std::shared_ptr<net::HttpClient> m_client;
    std::string m_macaddress;
};

// The "validate/" reply's value.
class PZValidateResponseItem : public WObject {
public:
    bool teachingNow = false;
    std::string cameraBackground, rateSet, recordScreenRtmpUrl, screenBackground, title, userAvatar, userId, UserNickName;

protected:
    void mapFields(WMapper& m) override;
};

// The older live room's calls: validate, entry and leave.
//   PZLiveManager::sharedInstance()->validateRoom("1024", "3", "1", [](bool live, auto& title, auto& record, auto& error) { ... });
// Completions run on the main thread.
class PZLiveManager {
public:
    using ValidateBlock = std::function<void(bool teachingNow, const std::optional<std::string>& title,
                                             const std::optional<std::string>& recordAddress, const std::optional<std::string>& error)>;
    using EntryBlock = std::function<void(const std::optional<std::string>& streamAddress, const std::optional<std::string>& type,
                                          const std::optional<std::string>& error)>;

    static std::shared_ptr<PZLiveManager> sharedInstance();

    void validateRoom(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId, ValidateBlock complete);
    void entryRoom(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId, EntryBlock complete);
    // The lesson id is the one entry sent: lesson and sub-lesson joined by "-".
    void leaveRoom(const std::string& courseId, const std::string& lessonId, const std::string& subLessonId);
    // A new entry sign for the course, kept under "SIGNKEY".
    std::string entrySign(const std::string& courseId);
    void startHeartBeat() {}
};
