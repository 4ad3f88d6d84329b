/*
 * Exercises the shared analytics SQLite store through lmtest::onAnalyticsStore, which hands each
 * callback the store on its own queue. The tests cover where a fresh file lives and its schema,
 * and the batch cycle: save events, take an upload number, save a header with it, mark the
 * unbatched events under that header, and delete after confirmation. They also cover counters and
 * close records across a reset, savepoint rollback, recovery from a corrupt file, and the debug
 * check that refuses calls made off the store's queue.
 */
#include "app/analytics/QSDatabase.h"

#include <filesystem>

#include "platform/core/Dispatch.h"
#include "platform/core/File.h"
#include "testing/AnalyticsStore.h"
#include "testing/Fresh.h"

class QSDatabaseTest : public lmtest::Fresh {};

TEST_F(QSDatabaseTest, AFreshStoreStartsEmptyAtTheCurrentSchemaAndNotActivated)
{
    ASSERT_TRUE(QSDatabase::sharedDatabase());
    lmtest::onAnalyticsStore([](QSDatabase& store) {
        EXPECT_EQ(store.path().filename(), "tallymetry.sqlite");
        EXPECT_EQ(store.path().parent_path().filename(), "Documentation");
        EXPECT_EQ(store.schemaVersion(), 3);
        EXPECT_FALSE(store.hasAppActivated());
        EXPECT_FALSE(store.appKey());
        EXPECT_EQ(store.eventCount() + store.metricsCount(), 0);
    });
}

TEST_F(QSDatabaseTest, UnconfirmedBatchesAreSentAgainInOrderAndDeletedOnlyWhenConfirmed)
{
    lmtest::onAnalyticsStore([](QSDatabase& store) {
        // number receives the upload counter; header is filled by saveMetricsWithJsonString and
        // names that header for markEventsForUpload.
        int64_t number = 0, header = 0;
        ASSERT_TRUE(store.saveEventWithJsonString("e1\n"));
        ASSERT_TRUE(store.incrementUploadNumberByOneAsNewUploadNumber(number));
        EXPECT_EQ(number, 1);
        ASSERT_TRUE(store.saveMetricsWithJsonString("h1\n", number, header));
        ASSERT_TRUE(store.markEventsForUpload(header));
        ASSERT_TRUE(store.saveEventWithJsonString("e2\n"));
        EXPECT_EQ(store.unmarkEventCount(), 1);
        // After the unbatched e2, each batch follows as its header and then its events, so h1
        // comes before e1.
        EXPECT_EQ(store.jsonStringForUploading(), "e2\nh1\ne1\n") << "lines in no batch sort first";

        ASSERT_TRUE(store.incrementUploadNumberByOneAsNewUploadNumber(number));
        ASSERT_TRUE(store.saveMetricsWithJsonString("h2\n", number, header));
        ASSERT_TRUE(store.markEventsForUpload(header));
        // Batch 2 now holds e2, so the batches appear in upload-number order, each header ahead of
        // its events.
        EXPECT_EQ(store.jsonStringForUploading(), "h1\ne1\nh2\ne2\n");

        ASSERT_TRUE(store.saveEventWithJsonString("e3\n"));
        // Both batches go, headers included, as the zero metricsCount below confirms; e3, which
        // belongs to no batch, survives.
        ASSERT_TRUE(store.deleteUploadedData());
        EXPECT_EQ(store.jsonStringForUploading(), "e3\n") << "events of no batch stay";
        EXPECT_EQ(store.metricsCount(), 0);
    });
}

TEST_F(QSDatabaseTest, CountersCloseRecordsAndResetKeepTheKeyAndActivation)
{
    lmtest::onAnalyticsStore([](QSDatabase& store) {
        int64_t session = 0;
        // The key contains a quote and SQL text, and it must read back unchanged after the reset.
        ASSERT_TRUE(store.setAppKey("key'); DROP TABLE events; --"));
        ASSERT_TRUE(store.markAppAsActivated());
        ASSERT_TRUE(store.incrementSessionNumberByOneAsNewSessionNumber(session));
        ASSERT_TRUE(store.incrementSessionNumberByOneAsNewSessionNumber(session));
        EXPECT_EQ(session, 2);
        // The half second checks that the timestamp keeps its fraction.
        ASSERT_TRUE(store.setLastSessionStartTimestamp(1700000000.5));
        EXPECT_DOUBLE_EQ(store.lastSessionStartTimestamp(), 1700000000.5);

        ASSERT_TRUE(store.queueCloseEvent(std::string("c\n")));
        EXPECT_EQ(store.dequeueCloseEvent(), "c\n");
        // The queue held one close record, so a second dequeue finds it empty.
        EXPECT_EQ(store.dequeueCloseEvent(), std::nullopt);

        ASSERT_TRUE(store.saveEventWithJsonString("e\n"));
        // Reset clears the events, the session counter and the start time, so the next session
        // number is 1 again, while the key and the activation flag stay.
        ASSERT_TRUE(store.resetDatabase());
        EXPECT_EQ(store.eventCount(), 0);
        EXPECT_EQ(store.lastSessionStartTimestamp(), 0);
        ASSERT_TRUE(store.incrementSessionNumberByOneAsNewSessionNumber(session));
        EXPECT_EQ(session, 1);
        EXPECT_EQ(store.appKey(), "key'); DROP TABLE events; --");
        EXPECT_TRUE(store.hasAppActivated());
    });
}

TEST_F(QSDatabaseTest, ASavepointRolledBackLeavesTheDataAsItWas)
{
    lmtest::onAnalyticsStore([](QSDatabase& store) {
        // The save runs inside the named savepoint, and rolling that savepoint back undoes the
        // save.
        ASSERT_TRUE(store.beginTransaction("outer"));
        ASSERT_TRUE(store.saveEventWithJsonString("e\n"));
        ASSERT_TRUE(store.rollbackTransaction("outer"));
        EXPECT_EQ(store.eventCount(), 0);
        ASSERT_TRUE(store.saveEventWithJsonString("e\n")) << "the store is usable after a rollback";
        EXPECT_EQ(store.eventCount(), 1);
    });
}

TEST_F(QSDatabaseTest, ACorruptFileIsDeletedAndMadeAnew)
{
    const auto path = QSDatabase::defaultPath();
    // Fills the store's file with 4096 bytes that are no SQLite database before the shared store
    // opens it.
    ASSERT_TRUE(core::File::writeAtomically(path, std::string(4096, 'x')));
    ASSERT_TRUE(QSDatabase::sharedDatabase());
    lmtest::onAnalyticsStore([](QSDatabase& store) {
        EXPECT_EQ(store.schemaVersion(), 3);
        EXPECT_TRUE(store.saveEventWithJsonString("e\n"));
        EXPECT_GT(store.databaseSize(), 0u);
    });

    // selfDestroy deletes the store's file from disk.
    QSDatabase::selfDestroy();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The shared store has no lock of its own: a call from anywhere but its queue is a programmer error.
TEST_F(QSDatabaseTest, TheSharedStoreIsUsedOnItsQueueOnly)
{
#ifdef NDEBUG
    GTEST_SKIP() << "queue checks run in debug builds";
#else
    // The threadsafe style re-executes the test binary for each death statement instead of forking
    // the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto store = QSDatabase::sharedDatabase();
    ASSERT_TRUE(store);
    // Called from the test thread, off the store's queue, so the debug check aborts with its
    // message.
    EXPECT_DEATH((void)store->eventCount(), "check failed");
    EXPECT_DEATH(core::DispatchQueue::serial("another")->sync([&] { (void)store->saveEventWithJsonString("e\n"); }), "check failed");
    // The same call made on the queue succeeds, and the saves attempted in the dying children left
    // the parent's store empty.
    EXPECT_EQ(lmtest::onAnalyticsStore([](QSDatabase& shared) { return shared.eventCount(); }), 0);
#endif
}
