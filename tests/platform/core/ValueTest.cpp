/*
 * Checks that Value reads scalars leniently across types. A stored shared object comes back only
 * as its own type or a base, found by its dynamic type, and a stored callback comes back only
 * under its exact signature. Empty pointers and empty functions make a null Value.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/Json.h"
#include "platform/core/Value.h"

using namespace core;

namespace {
// Base, Derived and Other have virtual destructors and Plain has none, so the lookups cover both
// polymorphic and non-polymorphic stored types.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {
    int n = 7;
};
struct Other {
    virtual ~Other() = default;
};
struct Plain {
    int n = 3;
};
} // namespace

TEST(ValueTest, ScalarReadsAreLenient)
{
    EXPECT_EQ(Value(42).text(), "42");
    EXPECT_EQ(Value(2.5).intValue(), 2);
    EXPECT_EQ(Value(true).text(), "1");
    // Text reads by its leading number, so "12abc" gives 12, just as the 2.5 above truncates to 2.
    EXPECT_EQ(Value("12abc").intValue(), 12);
    EXPECT_EQ(Value(std::string("3.25")).doubleValue(), 3.25);
    EXPECT_TRUE(Value("YES").boolValue());
    EXPECT_EQ(Value(Json(99)).text(), "99");
    // A Json object has no scalar text, so text() is empty while json() still returns the object.
    EXPECT_EQ(Value(Json{{"a", 1}}).text(), "");
    EXPECT_EQ(Value(Json{{"a", 1}}).json()["a"], 1);
    EXPECT_EQ(Value(std::make_shared<Plain>()).text(), "");
    EXPECT_TRUE(Value().isNull());
    EXPECT_EQ(Value().text(), "");
    EXPECT_EQ(Value(int64_t(1) << 40).int64Value(), int64_t(1) << 40);
    EXPECT_EQ(Value(7u).type(), Value::Type::Integer);
}

TEST(ValueTest, ObjectsComeBackOnlyAsTheirOwnTypeOrABase)
{
    auto derived = std::make_shared<Derived>();
    const Value v(derived);
    EXPECT_EQ(v.type(), Value::Type::Object);
    EXPECT_EQ(v.object<Derived>(), derived);
    EXPECT_EQ(v.object<Base>().get(), static_cast<Base*>(derived.get()));
    EXPECT_EQ(v.object<const Derived>(), derived);
    // Other is unrelated to Derived, and Plain is not polymorphic, so both lookups give null
    // rather than a wrong cast.
    EXPECT_EQ(v.object<Other>(), nullptr);
    EXPECT_EQ(v.object<Plain>(), nullptr);

    // Stored through its base, found again by its dynamic type.
    const Value viaBase{std::shared_ptr<Base>(derived)};
    EXPECT_EQ(viaBase.object<Derived>(), derived);
    EXPECT_EQ(Value(std::shared_ptr<Base>(std::make_shared<Base>())).object<Derived>(), nullptr);

    auto plain = std::make_shared<Plain>();
    EXPECT_EQ(Value(plain).object<Plain>(), plain);
    EXPECT_EQ(Value(plain).object<Derived>(), nullptr);
    EXPECT_EQ(Value("text").object<Derived>(), nullptr);
    // An empty shared_ptr is stored as null, not as an object.
    EXPECT_TRUE(Value(std::shared_ptr<Derived>()).isNull());
}

TEST(ValueTest, CallbacksComeBackOnlyWithTheirOwnSignature)
{
    bool got = false;
    ValueMap query{{"Complete", std::function{[&](bool ok) { got = ok; }}}, {"courseId", 42}};
    auto complete = at(query, "Complete").callback<void(bool)>();
    ASSERT_TRUE(complete);
    complete(true);
    EXPECT_TRUE(got);
    // Asking with another signature, or asking a value that holds no callback, gives an empty
    // function, so callers must test it before calling.
    EXPECT_FALSE(at(query, "Complete").callback<void()>());
    EXPECT_FALSE(at(query, "courseId").callback<void(bool)>());
    EXPECT_FALSE(at(query, "missing").callback<void(bool)>());
    EXPECT_TRUE(at(query, "missing").isNull());
    EXPECT_TRUE(Value(std::function<void()>()).isNull());

    int seen = 0;
    Value withValue(std::function<void(const Value&)>([&](const Value& v) { seen = v.intValue(); }));
    withValue.callback<void(const Value&)>()(Value("5"));
    EXPECT_EQ(seen, 5);
}
