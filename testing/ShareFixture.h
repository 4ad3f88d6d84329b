#pragma once

// A fresh process for the messaging-share library: the app registered under its key and the
// reasons the library refused something, as its console lines say them.
//   EXPECT_EQ(refusals(), (std::vector<std::string>{"VHWebpageObject webpageUrl nil!"}));

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "testing/Fresh.h"

namespace lmtest {

class ShareFixture : public Fresh {
protected:
    static inline const std::string kAppKey = "yx0123456789abcdef0123456789abcdef";

    void SetUp() override
    {
        Fresh::SetUp();
        core::Log::setSink([this](core::LogLevel, std::string_view line) { m_lines.emplace_back(line); });
    }

    // A stand-in of the messaging app on the device, answering to its four schemes.
    static void installMessagingApp()
    {
        for (const char* scheme : {"zamra", "dozozudizave", "reverarido", "vadezezi"})
            ui::Application::shared().setSchemeAvailable(scheme, true);
    }

    const std::vector<std::string>& lines() const { return m_lines; }
    // "<class> <reason>" of every report built, the 60 s rule aside.
    std::vector<std::string> refusals() const
    {
        std::vector<std::string> out;
        for (const auto& line : m_lines)
            if (line.starts_with("sdk error: "))
                out.push_back(line.substr(11));
        return out;
    }
    void clearLines() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

} // namespace lmtest
