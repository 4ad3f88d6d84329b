#pragma once

#include <memory>
#include <optional>
#include <string>

struct WSLScanner;

// Decodes HTML character references ("&lt;", "&#39;", "&#x4E2D;") in chat lines and notices.
// Unknown or unterminated references stay as they are; decoding never fails on input.
class WSLHTMLEntities {
public:
    WSLHTMLEntities();
    ~WSLHTMLEntities();

    // Empty text gives nullopt (no text), as the live host's callers expect.
    static std::optional<std::string> convertHTMLtoString(const std::string& text);
    // The same, reusing this instance's scanner.
    std::optional<std::string> convert(const std::string& text);
    static std::optional<std::string> convertHTMLtoString(const std::string& text, WSLScanner& scanner);

private:
    std::unique_ptr<WSLScanner> m_scanner;
};
