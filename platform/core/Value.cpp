/*
 * Implements Value's JSON conversion, its lenient scalar reads and map lookup. Every scalar read
 * goes through the JSON readers: stored JSON is read in place, and any other kind is first turned
 * into JSON by json(), where objects and callbacks become null so that the readers give their
 * defaults.
 */
#include "platform/core/Value.h"

#include "platform/core/Json.h"

namespace core {

Value::Value(core::Json json) : m_data(JsonRef{std::make_shared<const core::Json>(std::move(json))}) {}

template <class F>
auto Value::readScalar(F read) const
{
    // This reads shared JSON in place instead of copying a possibly large document.
    if (const auto* ref = std::get_if<JsonRef>(&m_data))
        return read(*ref->json);
    return read(json());
}

core::Json Value::json() const
{
    // type() is the variant index, so the enum order must match the variant's alternatives;
    // default covers Null, Object and Callback.
    switch (type()) {
    case Type::Text:
        return std::get<std::string>(m_data);
    case Type::Integer:
        return std::get<int64_t>(m_data);
    case Type::Real:
        return std::get<double>(m_data);
    case Type::Bool:
        return std::get<bool>(m_data);
    case Type::Json:
        return *std::get<JsonRef>(m_data).json;
    default:
        return nullptr;
    }
}

std::string Value::text() const
{
    if (const auto* s = std::get_if<std::string>(&m_data))
        return *s;
    return readScalar([](const core::Json& j) { return asText(j); });
}

int Value::intValue() const { return readScalar([](const core::Json& j) { return asInt(j); }); }
int64_t Value::int64Value() const { return readScalar([](const core::Json& j) { return asInt64(j); }); }
double Value::doubleValue() const { return readScalar([](const core::Json& j) { return asDouble(j); }); }
bool Value::boolValue() const { return readScalar([](const core::Json& j) { return asBool(j); }); }

const Value& at(const ValueMap& map, std::string_view key)
{
    // A static null lets a missing key return a reference that outlives the call; find accepts a
    // string_view because ValueMap uses std::less<>.
    static const Value null;
    auto it = map.find(key);
    return it == map.end() ? null : it->second;
}

} // namespace core
