/*
 * Checks how WObject fills model structs from JSON. Each model declares its fields through a
 * WMapper in mapFields, and WObject::create fills them, converting types, then calls
 * updateWithDictionary with the input. Nested models and arrays of them are filled by the mapper
 * alone, and unusable input yields a default model that still gets its hook call.
 */
#include <gtest/gtest.h>

#include "app/kit/WObject.h"
#include "platform/core/ClassRegistry.h"

namespace {

using Json = nlohmann::ordered_json;

struct Teacher : WObject {
    std::string name;
    int updates = 0;
    // Only name is mapped, so any other key in a teacher's dictionary is ignored.
    void mapFields(WMapper& m) override { m("name", name); }
    void updateWithDictionary(const Json&) override { ++updates; }
};

struct Course : WObject {
    std::string courseId;
    std::string title;
    int64_t userNum = 0;
    double price = 0;
    bool isFree = false;
    Json extra;
    std::shared_ptr<Teacher> teacher;
    std::vector<std::shared_ptr<Teacher>> teachers;
    int updates = 0;
    Json lastUpdate = "unset";

    void mapFields(WMapper& m) override
    {
        // The third argument names the JSON key read for title, so the input's courseName fills
        // it.
        m("courseId", courseId)("title", title, "courseName")("userNum", userNum)("price", price)("isFree", isFree)(
            "extra", extra)("teacher", teacher)("teachers", teachers);
    }
    void updateWithDictionary(const Json& d) override
    {
        ++updates;
        lastUpdate = d;
    }
};

} // namespace

TEST(WObjectTest, FillsDeclaredFieldsConvertingValuesAndIgnoringOthers)
{
    // Conversions shown: the number 42 becomes the text "42", the strings "120" and "9.9" become
    // numbers, 1 becomes true, and the unknown key is skipped.
    auto c = WObject::create<Course>(Json::parse(R"({"courseId": 42, "courseName": "数学", "userNum": "120",
        "price": "9.9", "isFree": 1, "extra": {"a": null}, "unknown": [1, 2], "teacher": {"name": "王老师"},
        "teachers": [{"name": "A"}, {"name": "B"}]})"));
    EXPECT_EQ(c->courseId, "42");
    EXPECT_EQ(c->title, "数学");
    EXPECT_EQ(c->userNum, 120);
    EXPECT_DOUBLE_EQ(c->price, 9.9);
    EXPECT_TRUE(c->isFree);
    EXPECT_TRUE(c->extra.contains("a"));
    ASSERT_TRUE(c->teacher);
    EXPECT_EQ(c->teacher->name, "王老师");
    EXPECT_EQ(c->teacher->updates, 0) << "a nested model is filled by the mapper only";
    ASSERT_EQ(c->teachers.size(), 2u);
    EXPECT_EQ(c->teachers[1]->name, "B");
    EXPECT_EQ(c->updates, 1);
}

TEST(WObjectTest, AnyUnusableInputGivesADefaultModelThatStillGetsItsUpdate)
{
    const Json inputs[] = {
        Json(),                                                  // nil
        Json::array({1, 2}),                                     // not a dictionary
        Json("text"),                                            //
        Json::object(),                                          // no keys
        Json::parse(R"({"courseId": "7", "courseName": {"x": 1}})"), // one mistyped value empties the whole model
        Json::parse(R"({"courseId": null, "userNum": null})"),  // nulls leave defaults
    };
    for (const auto& in : inputs) {
        // No field is partly filled: every failing input leaves all defaults, yet the hook still
        // runs exactly once.
        auto c = WObject::create<Course>(in);
        EXPECT_EQ(c->courseId, "") << in.dump();
        EXPECT_EQ(c->userNum, 0) << in.dump();
        EXPECT_FALSE(c->teacher) << in.dump();
        EXPECT_EQ(c->updates, 1) << in.dump();
        EXPECT_EQ(c->lastUpdate, in) << "the hook gets the very same argument";
    }
}

TEST(WObjectTest, ArrayWithDicionaryArrayMapsElementsAndRefusesNonArrays)
{
    // Anything but a JSON array, including an object or null, gives nullopt, while an empty array
    // gives an empty list.
    EXPECT_EQ(WObject::arrayWithDicionaryArray<Teacher>(Json::object()), std::nullopt);
    EXPECT_EQ(WObject::arrayWithDicionaryArray<Teacher>(Json()), std::nullopt);
    EXPECT_TRUE(WObject::arrayWithDicionaryArray<Teacher>(Json::array())->empty());

    // The element 3 maps to a default Teacher whose hook still ran, so list positions stay aligned
    // with the input.
    auto list = WObject::arrayWithDicionaryArray<Teacher>(Json::parse(R"([{"name": "A"}, 3, {"name": "C"}])"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0]->name, "A");
    EXPECT_EQ((*list)[1]->name, "") << "a non-object element gives an empty model, not a gap";
    EXPECT_EQ((*list)[1]->updates, 1);
    EXPECT_EQ((*list)[2]->name, "C");
}

namespace {
struct FormattedNote : WObject {};
// Registers FormattedNote under the formatted name during static initialisation, before any test
// runs.
[[maybe_unused]] const bool formattedNoteRegistered = [] {
    core::ClassRegistry::registerClass<WObject, FormattedNote>("_TtC8LMCourse4Note");
    return true;
}();
} // namespace

TEST(WObjectTest, ClassesAreFoundUnderTheirNameFormattedWithTheBundleName)
{
    Teacher model;
    EXPECT_TRUE(model.autoSetValues());
    // Lookup by the plain name returns the formatted name registered above; Teacher, never
    // registered that way, and the empty name find nothing.
    EXPECT_EQ(model.classForFormattedName("Note"), "_TtC8LMCourse4Note");
    EXPECT_EQ(model.classForFormattedName("Teacher"), std::nullopt);
    EXPECT_EQ(model.classForFormattedName(""), std::nullopt);
}
