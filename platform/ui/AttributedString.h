#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace ui {

class Image;

// A span of a text in UTF-8 bytes: every index of the text system is a byte offset into the
// UTF-8 string, so std::string searches give ranges the text system accepts as they are.
struct Range {
    static constexpr size_t npos = size_t(-1);
    size_t location = 0, length = 0;
    size_t end() const { return location + length; }
    bool contains(size_t i) const { return i >= location && i < end(); }
    friend bool operator==(const Range&, const Range&) = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct ParagraphStyle {
    double lineSpacing = 0;
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// An inline object in a line: it takes its own metrics (the line grows to fit it) and, when it
// has an image, the image is drawn into its box. Ascent is above the baseline, descent below.
struct TextAttachment {
    std::shared_ptr<Image> image;
    double ascent = 0;
    double descent = 0;
    double width = 0;
};

// Attribute names. Values: Font, Color, ParagraphStyle, int (underline: 0 none, 1 single),
// std::string (link), std::shared_ptr<TextAttachment>, double (kern). Any other name is the
// caller's own and may hold any value.
namespace attr {
inline const std::string Font = "font";
inline const std::string ForegroundColor = "foregroundColor";
inline const std::string BackgroundColor = "backgroundColor";
inline const std::string ParagraphStyle = "paragraphStyle";
inline const std::string Underline = "underline";
inline const std::string Link = "link";
inline const std::string Attachment = "attachment";
inline const std::string Kern = "kern";
} // namespace attr

using Attributes = std::map<std::string, std::any>;

template <class T>
const T* attributeValue(const Attributes& attrs, const std::string& key)
{
    auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : std::any_cast<T>(&it->second);
}

// A text with attributes over ranges of it. A value type: copies are independent (and cheap:
// they share attribute values until one of them changes).
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::string text, Attributes attrs = {});
    // A text made whole from its runs, each (start, attributes), starts ascending; the first
    // should start at 0. Linear, for builders that make many runs at once.
    static AttributedString fromRuns(std::string text, std::vector<std::pair<size_t, Attributes>> runs);

    const std::string& string() const { return m_text; }
    size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }

    // The attributes at an index, and optionally the run they hold over.
    const Attributes& attributesAt(size_t index, Range* effective = nullptr) const;
    template <class T>
    const T* attribute(const std::string& key, size_t index, Range* effective = nullptr) const
    {
        return index < length() ? attributeValue<T>(attributesAt(index, effective), key) : nullptr;
    }
    bool hasAttribute(const std::string& key, size_t index) const;

    void setAttributes(const Attributes& attrs, Range range);
    void addAttribute(const std::string& key, std::any value, Range range);
    void addAttributes(const Attributes& attrs, Range range);
    void removeAttribute(const std::string& key, Range range);

    // Inserted text takes the attributes of the character before it (or after, at the start).
    void replaceCharacters(Range range, const std::string& text);
    void replaceCharacters(Range range, const AttributedString& text);
    void insert(const AttributedString& text, size_t index) { replaceCharacters({index, 0}, text); }
    void append(const AttributedString& text) { replaceCharacters({length(), 0}, text); }
    void append(const std::string& text) { replaceCharacters({length(), 0}, text); }
    void deleteCharacters(Range range) { replaceCharacters(range, std::string()); }
    AttributedString substring(Range range) const;

    // Calls fn for each stretch of the range over which the attributes stay the same.
    void enumerateAttributes(Range range, const std::function<void(const Attributes&, Range)>& fn) const;
    // Calls fn for each stretch with its value of one attribute (null where it is absent).
    void enumerateAttribute(const std::string& key, Range range,
                            const std::function<void(const std::any*, Range)>& fn) const;

private:
    // Runs share their attributes with the runs and copies they were split or copied from: a
    // copy of a text is cheap, and a change makes new attributes for the runs it touches.
    struct Run {
        size_t start;
        std::shared_ptr<const Attributes> attrs;
    };
    Range clamp(Range r) const;
    size_t runIndexAt(size_t index) const;
    // Makes a run begin at index; answers that run's position.
    size_t splitAt(size_t index);
    // Splits so that whole runs cover the range; answers their positions [first, last).
    std::pair<size_t, size_t> runsCovering(Range range);
    void mergeEmpty();

    std::string m_text;
    std::vector<Run> m_runs; // sorted by start; the first starts at 0 whenever the text is not empty
};

} // namespace ui
