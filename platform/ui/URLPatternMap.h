#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

// Maps URL patterns to class names, pushed or modal, with a universal "*" fallback.
// A pattern is a scheme, a host and path components; a component written "(selector:)" takes
// the address's component there as an argument of that initialiser.
//   map.add("lm://live/(initWithCourseID:)/(lesson:)/(subLesson:)", "LMLiveViewController");
//   map.match("lm://live/12/3/4") -> class, selectors {"initWithCourseID:", "lesson:", "subLesson:"}, args {"12","3","4"}
// Among matching patterns the most specific wins: more literal components first, then the
// earlier pattern. Plain data: any thread, not synchronised.
class URLPatternMap {
public:
    enum class Mode { Push, Modal };

    struct Match {
        std::string className;
        Mode mode = Mode::Push;
        std::string pattern;
        std::vector<std::string> selectors; // initialiser keywords named in the pattern
        std::vector<std::string> arguments; // the address's components at those places
    };

    void add(const std::string& pattern, const std::string& className, Mode mode = Mode::Push);
    std::optional<Match> match(const std::string& url) const;
    bool empty() const { return m_patterns.empty() && m_fallback.empty(); }

private:
    struct Component {
        std::string text;
        bool parameter = false;
    };
    struct Pattern {
        std::string text;
        std::string scheme;
        std::vector<Component> parts; // host, then path components
        std::string className;
        Mode mode;
    };
    static bool split(const std::string& url, std::string& scheme, std::vector<std::string>& parts);

    std::vector<Pattern> m_patterns;
    std::string m_fallback;
    Mode m_fallbackMode = Mode::Push;
};

} // namespace ui
