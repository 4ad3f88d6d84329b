/*
 * Checks how a download operation derives its file name and partial-file path from a target path,
 * and how a record model reads mixed-type JSON. A full path inside the store and a bare name both
 * reduce to the same kind of file name, with the partial file placed under the store's temporary
 * folder.
 */
#include "app/Classes/Courses/LMDownloadOperation.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "testing/Fresh.h"

namespace {

class LMDownloadOperationTest : public lmtest::Fresh {};

TEST_F(LMDownloadOperationTest, TakesItsNameFromTheTargetAndKeepsItsPartialFileInTemps)
{
    auto store = LMFileManager::sharedInstance();
    struct Case {
        std::string target, fileName;
    };
    // The first target sits in the video folder and the second has no folder; only the last path
    // component is kept in both cases.
    const Case cases[] = {{store->mp4FileDirectory() / "lesson.mp4", "lesson.mp4"}, {"bare.mp4", "bare.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto op = LMDownloadOperation::create(net::HttpRequest::get("http://cdn.example.test/x.mp4"), c.target, true);
        EXPECT_EQ(op->fileName(), c.fileName);
        EXPECT_EQ(op->tempPath(), store->mp4TempDirectory() / c.fileName);
        // The operation's request carries a Referer naming the live host.
        EXPECT_EQ(op->request().headers.get("Referer"), "http://live.example.test");
    }
}

TEST_F(LMDownloadOperationTest, RecordsKeepIdsAsTextAndLargeSizes)
{
    // courseId arrives as text and lessonId as a number, and size is past the 32-bit range, so
    // each field must convert.
    auto record = WObject::create<LMRecordModel>(core::Json::parse(R"({
        "courseId": "12", "lessonId": 345, "name": "l.mp4", "downloadUrl": "http://cdn.example.test/l.mp4",
        "expireTime": 1.5, "lastModified": 1700000000000, "md5": "ABC", "size": 5000000000})"));
    EXPECT_EQ(record->courseId, 12);
    EXPECT_EQ(record->lessonId, "345");
    EXPECT_EQ(record->size, 5000000000);
    EXPECT_EQ(record->expireTime, 1.5);
    EXPECT_EQ(int64_t(record->expireTime), 1) << "an operation keeps the whole milliseconds";

    // An empty object falls back to empty text and zero size.
    auto empty = WObject::create<LMRecordModel>(core::Json::parse("{}"));
    EXPECT_EQ(empty->name, "");
    EXPECT_EQ(empty->size, 0);
}

} // namespace
