#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/core/ProcessState.h"

namespace ui {

// The system's general pasteboard, shared by every app on the device: items by type, the plain
// text among them. Setting data of one type replaces the whole contents, as on the phone.
//   Pasteboard::general().setData(bytes, "pasteBoardDataType");
// Main thread only; a process reset empties it.
class Pasteboard {
public:
    static inline const std::string TextType = "public.utf8-plain-text";

    static Pasteboard& general();

    std::optional<std::string> string() const { return data(TextType); }
    void setString(const std::string& text) { setData(text, TextType); }

    std::optional<std::string> data(const std::string& type) const;
    void setData(std::string bytes, const std::string& type);

    bool isPersistent() const { return m_persistent; }
    void setPersistent(bool persistent) { m_persistent = persistent; }

private:
    friend struct core::ProcessAccess;
    Pasteboard() = default;

    std::map<std::string, std::string> m_items;
    bool m_persistent = false;
};

} // namespace ui
