#pragma once

#include <string>

namespace ui {

// The general pasteboard: one text shared by the whole process.
//   Pasteboard::general().setString("Morvane");
// Main thread only; a process reset empties it.
class Pasteboard {
public:
    static Pasteboard& general();

    const std::string& string() const { return m_string; }
    void setString(const std::string& text) { m_string = text; }

private:
    std::string m_string;
};

} // namespace ui
