/*
 * Resolves fonts to shared records that hold a Pango description and metrics in points. Every
 * factory and withSize goes through lookup, which takes a Pango lock, swaps a family the font map
 * lacks for the system family, and then returns the cached record for that family, size and weight
 * or builds and caches a new one. Two Fonts compare equal only when they share a record, so the
 * cache is also what makes identical requests equal.
 */
#include "platform/ui/Font.h"

#include <map>
#include <tuple>

#include "platform/ui/TextSystem.h"

namespace ui {

struct Font::Impl {
    std::string family;
    double size = 0;
    bool bold = false;
    PangoFontDescription* desc = nullptr;
    // Metrics in points, read once from Pango when the record is built; the descender is stored
    // negative.
    double ascender = 0, descender = 0, lineHeight = 0;

    // The record owns its description, so the pointer pangoDescription hands out lives as long as
    // the cached record.
    ~Impl() { pango_font_description_free(desc); }
};

namespace {

// Compares names ignoring ASCII case and frees only the array the font map returned.
bool familyInstalled(const text::PangoLock& pango, const std::string& family)
{
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango.fontMap(), &families, &n);
    bool found = false;
    for (int i = 0; i < n && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
    g_free(families);
    return found;
}

std::shared_ptr<const Font::Impl> lookup(std::string family, double size, bool bold)
{
    // Fonts are made on any thread, under the lock their metrics need anyway; the cache lives for
    // the process (fonts are few).
    static std::map<std::tuple<std::string, double, bool>, std::shared_ptr<const Font::Impl>> cache;
    // Remembers each requested name's answer, misses included, so the font map is listed at most
    // once per name.
    static std::map<std::string, bool> installed;
    const text::PangoLock pango;
    if (family != text::systemFamily()) {
        auto it = installed.find(family);
        if (it == installed.end())
            it = installed.emplace(family, familyInstalled(pango, family)).first;
        if (!it->second)
            family = text::systemFamily();
    }
    // The key uses the resolved family, so named("X", 12) on a machine without X returns the very
    // record of systemFont(12), and its family() reports the system family.
    auto key = std::make_tuple(family, size, bold);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    auto impl = std::make_shared<Font::Impl>();
    impl->family = family;
    impl->size = size;
    impl->bold = bold;
    impl->desc = pango_font_description_new();
    pango_font_description_set_family(impl->desc, family.c_str());
    pango_font_description_set_weight(impl->desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango sizes are in units of 1/PANGO_SCALE, so 17 points becomes 17 * 1024 = 17408.
    pango_font_description_set_absolute_size(impl->desc, size * PANGO_SCALE);
    PangoFontMetrics* m = pango_context_get_metrics(pango.context(), impl->desc, nullptr);
    impl->ascender = double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    // Pango's descent is a positive distance below the baseline, hence the negation.
    impl->descender = -double(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    impl->lineHeight = double(pango_font_metrics_get_height(m)) / PANGO_SCALE;
    // A zero height falls back to ascent plus descent: ascender 14 and descender -4 give 18.
    if (impl->lineHeight <= 0)
        impl->lineHeight = impl->ascender - impl->descender;
    pango_font_metrics_unref(m);
    cache.emplace(key, impl);
    return impl;
}

} // namespace

Font::Font() : Font(lookup(text::systemFamily(), 17, false)) {}

Font Font::systemFont(double size)
{
    return Font(lookup(text::systemFamily(), size, false));
}

Font Font::boldSystemFont(double size)
{
    return Font(lookup(text::systemFamily(), size, true));
}

Font Font::named(const std::string& family, double size, bool bold)
{
    return Font(lookup(family, size, bold));
}

const std::string& Font::family() const { return m_impl->family; }
double Font::pointSize() const { return m_impl->size; }
bool Font::isBold() const { return m_impl->bold; }
// The record's family is already resolved, so a fallback font stays on the system family at the
// new size.
Font Font::withSize(double size) const { return Font(lookup(m_impl->family, size, m_impl->bold)); }
double Font::ascender() const { return m_impl->ascender; }
double Font::descender() const { return m_impl->descender; }
double Font::lineHeight() const { return m_impl->lineHeight; }
PangoFontDescription* Font::pangoDescription() const { return m_impl->desc; }

} // namespace ui
