#include "app/kit/WObject.h"

#include <charconv>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Text the mapper brings to a number: its leading numeric value, 0 for anything else.
double numberFromText(const std::string& text)
{
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    return (end == text.c_str() || !std::isfinite(d)) ? 0 : d;
}

std::string textFromNumber(const Json& v)
{
    if (v.is_number_integer())
        return v.dump();
    const double d = v.get<double>();
    if (std::floor(d) == d && std::fabs(d) < 1e15)
        return std::to_string(int64_t(d));
    return v.dump();
}

bool convert(const Json& v, std::string& out)
{
    if (v.is_string())
        out = v.get<std::string>();
    else if (v.is_number())
        out = textFromNumber(v);
    else if (v.is_boolean())
        out = v.get<bool>() ? "1" : "0";
    else
        return false;
    return true;
}

bool convert(const Json& v, double& out)
{
    if (v.is_number())
        out = v.get<double>();
    else if (v.is_boolean())
        out = v.get<bool>() ? 1 : 0;
    else if (v.is_string())
        out = numberFromText(v.get<std::string>());
    else
        return false;
    return true;
}

bool convert(const Json& v, int64_t& out)
{
    if (v.is_number_integer()) {
        out = v.get<int64_t>();
        return true;
    }
    double d = 0;
    if (!convert(v, d))
        return false;
    out = (d >= 9.2e18 || d <= -9.2e18) ? 0 : int64_t(d);
    return true;
}

bool convert(const Json& v, int& out)
{
    int64_t wide = 0;
    if (!convert(v, wide))
        return false;
    out = int(wide);
    return true;
}

bool convert(const Json& v, bool& out)
{
    if (v.is_boolean()) {
        out = v.get<bool>();
        return true;
    }
    if (v.is_string()) {
        const auto s = v.get<std::string>();
        out = s == "true" || s == "YES" || s == "yes" || numberFromText(s) != 0;
        return true;
    }
    double d = 0;
    if (!convert(v, d))
        return false;
    out = d != 0;
    return true;
}

bool convert(const Json& v, std::vector<std::string>& out)
{
    if (!v.is_array())
        return false;
    std::vector<std::string> items;
    for (const auto& e : v) {
        std::string s;
        if (!convert(e, s))
            return false;
        items.push_back(std::move(s));
    }
    out = std::move(items);
    return true;
}

} // namespace

const Json* WMapper::value(const char* name, const char* key) const
{
    if (!m_dict.is_object())
        return nullptr;
    auto it = m_dict.find(key ? key : name);
    if (it == m_dict.end() || it->is_null())
        return nullptr;
    return &*it;
}

template <class T>
WMapper& WMapper::scalar(const char* name, T& field, const char* key)
{
    const Json* v = value(name, key);
    if (!v)
        return *this;
    T converted{};
    if (!convert(*v, converted))
        m_failed = true;
    else if (!m_checking)
        field = std::move(converted);
    return *this;
}

WMapper& WMapper::operator()(const char* name, std::string& field, const char* key) { return scalar(name, field, key); }
WMapper& WMapper::operator()(const char* name, bool& field, const char* key) { return scalar(name, field, key); }
WMapper& WMapper::operator()(const char* name, int& field, const char* key) { return scalar(name, field, key); }
WMapper& WMapper::operator()(const char* name, int64_t& field, const char* key) { return scalar(name, field, key); }
WMapper& WMapper::operator()(const char* name, double& field, const char* key) { return scalar(name, field, key); }
WMapper& WMapper::operator()(const char* name, std::vector<std::string>& field, const char* key) { return scalar(name, field, key); }

WMapper& WMapper::operator()(const char* name, Json& field, const char* key)
{
    if (const Json* v = value(name, key); v && !m_checking)
        field = *v;
    return *this;
}

bool WMapper::fillModel(WObject& model, const Json& dictionary)
{
    if (!dictionary.is_object())
        return false;
    WMapper check(dictionary, true);
    model.mapFields(check);
    if (check.m_failed)
        return false;
    WMapper assign(dictionary, false);
    model.mapFields(assign);
    return true;
}

void WObject::initWithDictionary(const Json& dictionary)
{
    // A failed fill leaves every field at its default: the model is still usable.
    WMapper::fillModel(*this, dictionary);
    updateWithDictionary(dictionary);
}
