#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Json.h"

class WObject;

// Fills a model's declared fields from one JSON object, by name. A model lists its fields once,
// in mapFields(); the mapper walks that list twice: first to check every value can be brought to
// its field's type, then to assign. A value it cannot convert fails the whole fill.
class WMapper {
public:
    using Json = core::Json;

    // Declares a field filled from the same-named key, or from `key` where a model maps it.
    WMapper& operator()(const char* name, std::string& field, const char* key = nullptr);
    WMapper& operator()(const char* name, bool& field, const char* key = nullptr);
    WMapper& operator()(const char* name, int& field, const char* key = nullptr);
    WMapper& operator()(const char* name, int64_t& field, const char* key = nullptr);
    WMapper& operator()(const char* name, double& field, const char* key = nullptr);
    WMapper& operator()(const char* name, Json& field, const char* key = nullptr);
    WMapper& operator()(const char* name, std::vector<std::string>& field, const char* key = nullptr);

    // A nested model is filled by the mapper alone: no fall-back, no updateWithDictionary,
    // and it stays empty when its own fill fails.
    template <class M>
    WMapper& operator()(const char* name, std::shared_ptr<M>& field, const char* key = nullptr)
    {
        static_assert(std::is_base_of_v<WObject, M>);
        const Json* v = value(name, key);
        if (!v || m_checking)
            return *this;
        auto model = std::make_shared<M>();
        field = fillModel(*model, *v) ? model : nullptr;
        return *this;
    }

    template <class M>
    WMapper& operator()(const char* name, std::vector<std::shared_ptr<M>>& field, const char* key = nullptr)
    {
        static_assert(std::is_base_of_v<WObject, M>);
        const Json* v = value(name, key);
        if (!v)
            return *this;
        if (!v->is_array()) {
            m_failed = true;
            return *this;
        }
        if (m_checking)
            return *this;
        field.clear();
        for (const auto& element : *v) {
            auto model = std::make_shared<M>();
            if (fillModel(*model, element))
                field.push_back(model);
        }
        return *this;
    }

    // Runs the mapper's fill of a model; false (and the model untouched) when it fails.
    static bool fillModel(WObject& model, const Json& dictionary);

private:
    explicit WMapper(const Json& dictionary, bool checking) : m_dict(dictionary), m_checking(checking) {}
    // The value for a field, or null when the key is missing or holds JSON null.
    const Json* value(const char* name, const char* key) const;
    template <class T>
    WMapper& scalar(const char* name, T& field, const char* key);

    const Json& m_dict;
    bool m_checking;
    bool m_failed = false;
};

// The base of every data model. Building one never fails: a malformed reply gives a model at
// its defaults, and updateWithDictionary() runs after every fill to derive fields.
//   auto course = WObject::create<LMCourseInfo>(reply["data"]);
class WObject : public std::enable_shared_from_this<WObject> {
public:
    using Json = core::Json;
    virtual ~WObject() = default;

    void initWithDictionary(const Json& dictionary);
    virtual void updateWithDictionary(const Json& dictionary) {}
    // Models repeat this answer; nothing asks it.
    virtual bool autoSetValues() const { return true; }
    // The registered class whose name is "_TtC" followed by the length and text of the bundle's
    // "CFBundleName", then the length and text of name; nullopt when none is registered.
    std::optional<std::string> classForFormattedName(const std::string& name) const;

    template <class T>
    static std::shared_ptr<T> create(const Json& dictionary)
    {
        auto model = std::make_shared<T>();
        model->initWithDictionary(dictionary);
        return model;
    }

    // One model per element (an element that is not an object gives an empty model, never a
    // gap); nullopt when the argument is not an array.
    template <class T>
    static std::optional<std::vector<std::shared_ptr<T>>> arrayWithDicionaryArray(const Json& array)
    {
        if (!array.is_array())
            return std::nullopt;
        std::vector<std::shared_ptr<T>> models;
        models.reserve(array.size());
        for (const auto& element : array)
            models.push_back(create<T>(element));
        return models;
    }

protected:
    friend class WMapper;
    // This model as the weak handle of a derived type that a callback may outlive it with.
    template <class T>
    std::weak_ptr<T> weakSelf() const
    {
        return std::static_pointer_cast<T>(std::const_pointer_cast<WObject>(weak_from_this().lock()));
    }
    // Lists the model's fields; subclasses call the base first.
    virtual void mapFields(WMapper& map) {}
};
