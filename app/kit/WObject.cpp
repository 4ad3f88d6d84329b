/*
 * Implements the mapper's two passes and model creation. fillModel runs a model's mapFields first
 * with a checking mapper, which only records conversion failures, then with an assigning mapper. A
 * failed fill therefore leaves every scalar field untouched. Scalars convert through the lenient
 * core readers, and a text array needs every element to be a scalar. initWithDictionary ignores
 * the fill's result and always runs updateWithDictionary.
 */
#include "app/kit/WObject.h"

#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"

namespace {

using Json = core::Json;

// The mapper brings any scalar to a scalar field with the lenient readers; objects and arrays
// cannot become one.
bool convert(const Json& v, std::string& out) { return !v.is_structured() && (out = core::asText(v), true); }
bool convert(const Json& v, double& out) { return !v.is_structured() && (out = core::asDouble(v), true); }
bool convert(const Json& v, int64_t& out) { return !v.is_structured() && (out = core::asInt64(v), true); }
bool convert(const Json& v, int& out) { return !v.is_structured() && (out = core::asInt(v), true); }
bool convert(const Json& v, bool& out) { return !v.is_structured() && (out = core::asBool(v), true); }

// One structured element, as in ["a", {}], fails the whole array.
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
    // Assigned only after every element converts, so a failure leaves out unchanged.
    out = std::move(items);
    return true;
}

} // namespace

const Json* WMapper::value(const char* name, const char* key) const
{
    // A dictionary that is not an object gives no value for any field, so nothing is filled and
    // nothing fails.
    if (!m_dict.is_object())
        return nullptr;
    // A mapped key takes the place of the field name.
    auto it = m_dict.find(key ? key : name);
    // JSON null counts as missing: the field keeps its value and the fill does not fail.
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
    // Converts into a temporary, so a failed conversion never touches the field, and the checking
    // pass never assigns.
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
    // A JSON field takes any value and never fails the fill.
    if (const Json* v = value(name, key); v && !m_checking)
        field = *v;
    return *this;
}

bool WMapper::fillModel(WObject& model, const Json& dictionary)
{
    if (!dictionary.is_object())
        return false;
    // The assigning pass runs only when the check passes. With a text-array field, {"tags": {}}
    // fails here and the model stays as it was.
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

std::optional<std::string> WObject::classForFormattedName(const std::string& name) const
{
    const std::string bundleName = core::asText(core::Bundle::main().infoValue("CFBundleName"));
    // With a bundle name "App" and name "Course", the formatted name is "_TtC3App6Course".
    const std::string formatted = "_TtC" + std::to_string(bundleName.size()) + bundleName + std::to_string(name.size()) + name;
    if (!core::ClassRegistry::isRegistered(formatted))
        return std::nullopt;
    return formatted;
}
