#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "demo/LoopbackServer.h"

namespace lmdemo {

// The embedded demo platform: the loopback platform fed with demo data (demo/data) and
// images it draws itself, so the client can run with no outside host. Loopback only.
//   DemoPlatform demo;  demo.start();   // every host role now answers on 127.0.0.1
class DemoPlatform {
public:
    explicit DemoPlatform(std::filesystem::path dataDir = defaultDataDir());
    void start();
    LoopbackServer& server() { return m_server; }

    static std::filesystem::path defaultDataDir();
    // The PNG the demo serves for an image name such as "banner-spring" ("" for a bad name).
    std::string imageBytes(const std::string& name) const;

private:
    void serveJson(const std::string& method, const std::string& role, const std::string& path, const std::string& file);

    std::filesystem::path m_dataDir;
    LoopbackServer m_server;
};

} // namespace lmdemo
