/*
 * Tests how LMCourseDetailModel turns a course reply into schedule tabs whose rows feed a table
 * view. `lesson`, `chapter` and `tab` build reply JSON with predictable titles and ids. `kind`
 * names each row by its class, so a tab's rows can be compared as a list of strings. A tab's
 * category picks the layout: 0 gives flat rows, the other values tried give foldable rows, and
 * while the download selection mode is on, every tab is built with download rows. Other tests
 * check that nulls and wrong scalar types in a reply still fill what they can.
 */
#include <typeinfo>

#include "app/Classes/Courses/LMCourseDetailLessonHeaderItem.h"
#include "app/Classes/Courses/LMCourseDetailLessonListItem.h"
#include "app/Classes/Courses/LMCourseDetailModel.h"
#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"
#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"
#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "testing/Fresh.h"

namespace {

using Json = core::Json;

// Ids are made from the title ("L-" plus title) so a row can be traced back to its lesson.
// `fields` overrides the defaults through `update`, e.g. a status of "1" replaces the 2.
Json lesson(const std::string& title, Json fields = Json::object())
{
    Json l = {{"lessonId", "L-" + title}, {"subLessonId", "S-" + title}, {"status", 2}, {"startTime", 0}};
    l.update(fields);
    // In these helpers a lesson entry has category 1 and a chapter (below) has category 0.
    return {{"category", 1}, {"title", title}, {"lesson", l}};
}

Json chapter(const std::string& title, int lessons)
{
    Json c = {{"category", 0}, {"title", title}, {"subList", Json::array()}};
    for (int i = 1; i <= lessons; ++i)
        c["subList"].push_back(lesson(title + "." + std::to_string(i)));
    return c;
}

// The default {3, 2} gives two chapters: 2 header rows plus 3 + 2 lesson rows, 7 rows in all.
Json tab(int category, std::vector<int> chapterSizes = {3, 2})
{
    Json t = {{"category", category}, {"title", "课程表"}, {"subList", Json::array()}};
    for (size_t i = 0; i < chapterSizes.size(); ++i)
        t["subList"].push_back(chapter("第" + std::to_string(i + 1) + "章", chapterSizes[i]));
    return t;
}

std::string kind(const std::shared_ptr<WTableViewCellItem>& row)
{
    if (std::dynamic_pointer_cast<LMCourseScheduleHeaderItem>(row))
        return "fold-header";
    if (std::dynamic_pointer_cast<LMCourseScheduleLessonItem>(row))
        return "fold-lesson";
    if (std::dynamic_pointer_cast<LMCourseDetailLessonHeaderItem>(row))
        return "flat-header";
    if (std::dynamic_pointer_cast<LMCourseDetailLessonListItem>(row))
        return "flat-lesson";
    if (std::dynamic_pointer_cast<LMDownloadCourseItem>(row))
        return "download";
    // Any other row class falls back to its implementation-defined type name, so a failed
    // comparison shows what was built; `row` must not be null.
    return typeid(*row).name();
}

class LMCourseDetailModelTest : public lmtest::Fresh {};

} // namespace

TEST_F(LMCourseDetailModelTest, ATabBuildsEachChapterFollowedByItsNumberedLessonsInTheRowsOfItsLayout)
{
    struct Case {
        int category;
        const char* header;
        const char* lesson;
    };
    // Only category 0 is flat; 1 and 7 both expect the foldable classes, so any non-zero category
    // is taken to fold.
    for (const Case c : {Case{0, "flat-header", "flat-lesson"}, Case{1, "fold-header", "fold-lesson"}, Case{7, "fold-header", "fold-lesson"}}) {
        SCOPED_TRACE(c.category);
        auto course = WObject::create<LMCourseDetailModel>(Json{{"teacherList", {{{"name", "王老师"}}, {{"name", "李老师"}}}},
                                                                {"schedule", {tab(c.category)}}});
        ASSERT_EQ(course->schedule.size(), 1u);
        const auto& rows = course->schedule[0]->subList;
        ASSERT_EQ(rows.size(), 7u);
        std::vector<std::string> kinds, numbers;
        for (const auto& row : rows) {
            kinds.push_back(kind(row));
            if (auto l = std::dynamic_pointer_cast<LMCourseBaseLessonItem>(row))
                numbers.push_back(std::to_string(l->index) + (l->isLast ? "*" : ""));
        }
        EXPECT_EQ(kinds, (std::vector<std::string>{c.header, c.lesson, c.lesson, c.lesson, c.header, c.lesson, c.lesson}));
        EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3*", "1", "2*"}));
        EXPECT_EQ(*course->schedule[0]->teachers, (std::vector<std::string>{"王老师", "李老师"}));
        // Row 4 is the second chapter's header, since the first header and its three lessons come
        // before it.
        auto header = std::static_pointer_cast<LMCourseBaseHeaderItem>(rows[4]);
        EXPECT_EQ(header->title, "第2章");
        // The comparison is between shared pointers, so it passes only when the header and the tab
        // hold the same list object.
        EXPECT_EQ(header->teachers, course->schedule[0]->teachers) << "one list, not a copy per chapter";
        ASSERT_EQ(header->subList.size(), 2u);
        // Again a pointer comparison: the header's lesson rows are the same objects as the tab's
        // own rows.
        EXPECT_EQ(header->subList[0], rows[5]) << "the chapter's own lesson rows are the tab's";
        EXPECT_EQ(header->subList[1]->lesson->lessonId, "L-第2章.2");
    }
}

TEST_F(LMCourseDetailModelTest, EmptyTabsAndChaptersGiveOnlyWhatTheyHave)
{
    // The first tab has no chapters. The second has an empty chapter and then a chapter with one
    // lesson, which should give header, header, lesson.
    auto course = WObject::create<LMCourseDetailModel>(Json{{"schedule", {tab(0, {}), tab(1, {0, 1})}}});
    ASSERT_EQ(course->schedule.size(), 2u);
    EXPECT_TRUE(course->schedule[0]->subList.empty());
    EXPECT_TRUE(course->schedule[0]->teachers->empty()) << "no teacherList in the reply";
    std::vector<std::string> kinds;
    for (const auto& row : course->schedule[1]->subList)
        kinds.push_back(kind(row));
    EXPECT_EQ(kinds, (std::vector<std::string>{"fold-header", "fold-header", "fold-lesson"}));
}

TEST_F(LMCourseDetailModelTest, RepliesWithNullsAndWrongTypesFillWhatTheyCan)
{
    auto course = WObject::create<LMCourseDetailModel>(Json{
        {"courseTitle", 2024},            // a number where a text belongs
        {"coursestatus", "1"},            // a text where a number belongs
        {"isBuy", nullptr},
        {"coursePeriod", "36"},
        {"courseSalePrice", 99.5},
        {"registrationDeadline", "1700000000000"},
        {"teacherList", "none"},          // not an array: no teachers, the rest still fills
        {"schedule", {{{"title", nullptr}, {"subList", {nullptr, chapter("一", 1)}}}, "tab"}},
        {"courseIntroduction", nullptr}});
    // A number becomes text, numeric text becomes a number, a null becomes 0, and 99.5 becomes the
    // text "99.5".
    EXPECT_EQ(course->courseTitle, "2024");
    EXPECT_EQ(course->coursestatus, 1);
    EXPECT_EQ(course->isBuy, 0);
    EXPECT_EQ(course->coursePeriod, 36);
    EXPECT_EQ(course->courseSalePrice, "99.5");
    EXPECT_EQ(course->registrationDeadline, 1700000000000.0);
    EXPECT_TRUE(course->teacherList.empty());
    EXPECT_EQ(course->courseIntroduction, "");
    // The plain string "tab" still counts as a tab, so the schedule has one entry for each array
    // element.
    ASSERT_EQ(course->schedule.size(), 2u) << "a tab that is not an object still is a tab, empty";
    EXPECT_EQ(course->schedule[0]->title, "");
    // The null title reads as empty. The null chapter becomes an empty header row, followed by
    // chapter "一" and its one lesson: 3 rows.
    EXPECT_EQ(course->schedule[0]->subList.size(), 3u) << "a null chapter gives an empty chapter row";
    EXPECT_TRUE(course->schedule[1]->subList.empty());

    // A lesson whose fields come as the wrong scalar kind, and one without a recording.
    auto rows = LMCourseScheduleModel::create(
        Json{{"category", "0"}, {"subList", {{{"title", "一"}, {"subList", {lesson("a", {{"status", "1"}, {"startTime", "5000"}, {"lessonId", 7}, {"scheduleId", 0}})}}}}}},
        {});
    // Category "0" given as text still picks the flat layout: one header row and one
    // LMCourseDetailLessonListItem.
    ASSERT_EQ(rows->subList.size(), 2u);
    auto row = std::dynamic_pointer_cast<LMCourseDetailLessonListItem>(rows->subList[1]);
    ASSERT_TRUE(row && row->lesson);
    EXPECT_EQ(row->lesson->status, 1);
    EXPECT_EQ(row->lesson->startTime, 5000);
    EXPECT_EQ(row->lesson->lessonId, "7");
    // With a scheduleId of 0 the lesson is expected to report that it has no schedule.
    EXPECT_FALSE(row->lesson->hasSchedule());

    // A null, a plain string or an array in place of the reply object leaves every field at its
    // default.
    for (const Json& data : {Json(nullptr), Json("oops"), Json::array()}) {
        auto empty = WObject::create<LMCourseDetailModel>(data);
        EXPECT_EQ(empty->coursestatus, 0);
        EXPECT_TRUE(empty->schedule.empty());
    }
}

TEST_F(LMCourseDetailModelTest, ATeachersDescriptionComesOnlyFromItsDescriptionKey)
{
    struct Case {
        Json teacher;
        const char* desc;
    };
    // Only the "description" key is read: "desc" is ignored even when it is the only key, a number
    // is turned into text, and null gives empty.
    const Case cases[] = {{{{"description", "十年教龄"}, {"desc", "别的"}}, "十年教龄"},
                          {{{"desc", "别的"}}, ""},
                          {{{"description", 12}}, "12"},
                          {{{"description", nullptr}}, ""}};
    for (const auto& c : cases) {
        auto teacher = WObject::create<LMTeacher>(c.teacher);
        EXPECT_EQ(teacher->desc, c.desc) << c.teacher.dump();
    }
}

TEST_F(LMCourseDetailModelTest, AFlatLessonShowsItsTitleOverItsStartInTheDevicesZone)
{
    // 0 ms is 1970-01-01 08:00 in the test device's zone (UTC+8).
    auto row = WObject::create<LMCourseDetailLessonListItem>(lesson("听力精讲"));
    // The row's text is the title, a line break, then the start time written as month, day and
    // 24-hour time.
    EXPECT_EQ(row->attributedContent.string(), "听力精讲\n1月1日 08:00");
}

TEST_F(LMCourseDetailModelTest, WhileTheDownloadPickerIsOpenEveryTabIsBuiltFlatWithDownloadRowsAndKeepsThem)
{
    // Two chapters in download mode give a flat header followed by download rows, whatever the
    // tab's category.
    const std::vector<std::string> downloadRows{"flat-header", "download", "download", "download", "flat-header", "download", "download"};
    auto kinds = [](const LMCourseScheduleModel& t) {
        std::vector<std::string> out;
        for (const auto& row : t.subList)
            out.push_back(kind(row));
        return out;
    };
    // The mode is a process-wide flag, so it is switched off straight after the builds to keep it
    // from leaking into the last build here.
    setLMDownloadSelectionMode(true);
    auto flat = LMCourseScheduleModel::create(tab(0), {});
    auto foldable = LMCourseScheduleModel::create(tab(1), {});
    setLMDownloadSelectionMode(false);
    EXPECT_EQ(kinds(*flat), downloadRows);
    EXPECT_EQ(kinds(*foldable), downloadRows);
    // Row 3 is the first chapter's third lesson; download rows still mark the last lesson of each
    // chapter.
    EXPECT_EQ(std::static_pointer_cast<LMCourseBaseLessonItem>(foldable->subList[3])->isLast, true);
    EXPECT_EQ(kind(LMCourseScheduleModel::create(tab(1), {})->subList[1]), "fold-lesson") << "built after the picker closed";
}

TEST_F(LMCourseDetailModelTest, ADownloadRowCountsWholeMegabytesAndKnowsALessonWithoutARecording)
{
    setLMDownloadSelectionMode(true);
    struct Case {
        Json record;
        int size, status;
    };
    // Byte sizes are cut down to whole megabytes: 10485759 / 1048576 is about 9.99, giving 9, and
    // 10485760 given as text is exactly 10. A lesson with no recordInfo gets status 1.
    const Case cases[] = {{{{"name", "a.mp4"}, {"size", 10485759}}, 9, 0},
                          {{{"name", "b.mp4"}, {"size", "10485760"}}, 10, 0},
                          {nullptr, 0, 1}};
    for (const auto& c : cases) {
        Json fields = Json::object();
        if (!c.record.is_null())
            fields["recordInfo"] = c.record;
        auto row = WObject::create<LMDownloadCourseItem>(lesson("x", fields));
        EXPECT_EQ(row->size, c.size) << c.record.dump();
        EXPECT_EQ(row->status.get(), c.status) << c.record.dump();
        EXPECT_EQ(bool(row->lesson->recordInfo), !c.record.is_null());
    }
    // EXPECT failures do not stop the test, so the flag is always switched off here and later
    // tests start outside the picker.
    setLMDownloadSelectionMode(false);
}
