#pragma once

#include <memory>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

// A font: family, weight and size in points. Cheap to copy; descriptions and metrics are
// made once per distinct font and shared, so measuring text never rebuilds them.
// The system font is a CJK-capable sans face, so Chinese and Latin text share one metric set.
// Thread-safe: labels measure and draw on background queues too.
class Font {
public:
    Font(); // the system font at 17 points
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    // A named family; names the machine lacks fall back to the system face at that size.
    static Font named(const std::string& family, double size, bool bold = false);

    const std::string& family() const;
    double pointSize() const;
    bool isBold() const;
    Font withSize(double size) const;

    // Metrics in points; the descender is negative (below the baseline).
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    PangoFontDescription* pangoDescription() const;

    friend bool operator==(const Font& a, const Font& b) { return a.m_impl == b.m_impl; }

    struct Impl;

private:
    explicit Font(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<const Impl> m_impl;
};

} // namespace ui
