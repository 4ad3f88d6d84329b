#include <filesystem>
#include <string>

#include "demo/LoopbackServer.h"
#include "platform/core/File.h"
#include "platform/net/HttpClient.h"
#include "testing/Fresh.h"

namespace {

class LoopbackServerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }

    net::HttpResult fetch(const std::string& range, const std::string& method = "GET")
    {
        auto request = net::HttpRequest::get(server.url("live", "/v.mp4"));
        request.method = method;
        if (!range.empty())
            request.headers.set("Range", range);
        return net::sendSynchronousRequest(request);
    }

    lmdemo::LoopbackServer server;
};

// More than one piece of a body, with no two pieces alike.
std::string patterned(size_t size, char salt)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251 + size_t(salt)) & 0xff);
    return bytes;
}

} // namespace

// A file served from disk answers as the file is at each request: whole or by range (across the
// pieces it is sent in), the head alone for HEAD, a range past its end refused; rewritten, its new
// bytes; gone, not found.
TEST_F(LoopbackServerTest, AFileOnDiskIsServedAsItIsAtEachRequestWholeOrByRange)
{
    const auto file = home() / "v.mp4";
    std::string bytes = patterned(600 * 1024 + 7, 'a');
    ASSERT_TRUE(core::File::writeAtomically(file, bytes));
    server.serveFileFrom("live", "/v.mp4", file);
    const std::string n = std::to_string(bytes.size());

    struct Case {
        std::string range;
        long status;
        size_t from, length;
        std::string contentRange;
    };
    const Case cases[] = {
        {"", 200, 0, bytes.size(), ""},
        {"bytes=0-9", 206, 0, 10, "bytes 0-9/" + n},
        {"bytes=262140-", 206, 262140, bytes.size() - 262140, "bytes 262140-" + std::to_string(bytes.size() - 1) + "/" + n},
        {"bytes=100-99999999", 206, 100, bytes.size() - 100, "bytes 100-" + std::to_string(bytes.size() - 1) + "/" + n},
        {"bytes=" + n + "-", 416, 0, 0, "bytes */" + n},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const auto result = fetch(c.range);
        EXPECT_EQ(result.response.status, c.status);
        EXPECT_EQ(result.response.headers.get("Content-Range"), c.contentRange);
        if (c.status != 416) {
            EXPECT_TRUE(result.response.body == bytes.substr(c.from, c.length)) << result.response.body.size() << " bytes";
        }
    }
    const auto head = fetch("", "HEAD");
    EXPECT_EQ(head.response.status, 200);
    EXPECT_EQ(head.response.headers.get("Content-Length"), n);
    EXPECT_TRUE(head.response.body.empty());

    bytes = patterned(1000, 'b');
    ASSERT_TRUE(core::File::writeAtomically(file, bytes));
    EXPECT_TRUE(fetch("").response.body == bytes) << "nothing of the file is held between requests";

    std::filesystem::remove(file);
    EXPECT_EQ(fetch("").response.status, 404);
}

// Faults a served file shows apply to one read from disk as to bytes held.
TEST_F(LoopbackServerTest, AFileOnDiskShowsItsFaults)
{
    const auto file = home() / "v.mp4";
    const std::string bytes = patterned(5000, 'c');
    ASSERT_TRUE(core::File::writeAtomically(file, bytes));
    server.serveFileFrom("live", "/v.mp4", file, lmdemo::FileFaults::droppedAfter(1000));
    const auto dropped = fetch("");
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->code, net::ErrorCode::ConnectionLost);

    server.serveFileFrom("live", "/v.mp4", file, lmdemo::FileFaults::ignoringRange());
    const auto whole = fetch("bytes=10-");
    EXPECT_EQ(whole.response.status, 200);
    EXPECT_TRUE(whole.response.body == bytes);
}
