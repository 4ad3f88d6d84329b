// The demo world's file: each answered request's changes written once, a refused request writing
// nothing, and a save cut short leaving the kept world whole.

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "demo/DemoWorld.h"
#include "testing/DemoWorldFixture.h"

namespace {

// The writes to one file of a folder, counted from the events the kernel queued.
class Writes {
public:
    explicit Writes(const std::filesystem::path& file)
        : m_name(file.filename().string())
        , m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // A file renamed over it, or written where it is.
        EXPECT_GE(::inotify_add_watch(m_fd, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~Writes() { ::close(m_fd); }
    // How many since the last call.
    int taken()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                count += event->len > 0 && m_name == event->name;
                at += sizeof(inotify_event) + event->len;
            }
        return count;
    }

private:
    std::string m_name;
    int m_fd;
};

} // namespace

TEST_F(DemoWorldTest, EachAnsweredRequestsChangesAreWrittenOnceAndARefusedOneWritesNothing)
{
    signIn();
    const auto file = lmdemo::DemoWorld::defaultFile();
    Writes writes(file);
    const int coins = balance();
    const Json price = core::at(core::at(course("detail.json", {{"courseId", "1028"}}), "data"), "courseSalePrice");
    const Json signUp = {{"mobile", "13800138000"}, {"price", price}};
    const Json noName = {{"mobile", "13912345678"}, {"address", "文三路 1 号"}};
    const struct Case {
        const char* what;
        std::function<Json()> request;
        int written;
    } cases[] = {
        // The coins taken and the order paid: read between two writes, the file would hold the
        // charge without the course.
        {"a paid sign-up", [&] { return site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", signUp.dump()}}); }, 1},
        {"the same sign-up again", [&] { return site("GET", "course/app/appPaySubmit.json", {{"courseId", "1028"}, {"json", signUp.dump()}}); }, 0},
        {"a cancel of no order", [&] { return site("GET", "api/order/cancel.json", {{"orderid", "none"}}); }, 0},
        {"an address with no name", [&] { return site("GET", "user/address/addUserAddress.json", {{"addressInfo", noName.dump()}}); }, 0},
        {"a wrong SMS code", [&] { return site("GET", "user/register/vcodeVerify.json", {{"mobile", "13912345678"}, {"code", "000000"}}); }, 0},
        {"an order paid with coins", [&] { return course("orderSubmit.json", {{"orderId", unpaidOrder("5001")}}); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writes.taken();
        const Json reply = c.request();
        EXPECT_EQ(writes.taken(), c.written) << reply.dump();
    }
    // The one write holds both halves of the sign-up.
    const Json kept = lmdemo::DemoWorld(file).load().value_or(Json());
    EXPECT_EQ(core::asInt(core::at(core::at(kept, "coins"), "balance")), balance());
    EXPECT_LT(balance(), coins);
    bool paid = false;
    for (const auto& order : core::asArray(core::at(core::at(kept, "orders"), "orders")))
        paid = paid || (core::asText(order["itemId"]) == "1028" && core::asInt(order["status"]) == 11);
    EXPECT_TRUE(paid);
}

namespace {

class DemoWorldFileTest : public lmtest::Fresh {};

} // namespace

// A write the file system cuts short (here the process's file-size limit) leaves the world kept
// before whole: the new one never replaces it half written.
TEST_F(DemoWorldFileTest, ASaveCutShortLeavesTheKeptWorldWhole)
{
    const auto file = home() / "Library" / "DemoWorld.json";
    const Json before = {{"origin", 1.7e9}, {"orders", Json::array({"the orders kept before"})}};
    ASSERT_TRUE(lmdemo::DemoWorld(file).save(before));
    const Json larger = {{"origin", 1.8e9}, {"orders", std::string(4096, 'x')}};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256, 256};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(lmdemo::DemoWorld(file).save(larger) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut save was taken as done";
    auto kept = lmdemo::DemoWorld(file).load();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(core::at(*kept, "orders"), before["orders"]);
    // Nothing of the cut write is left beside it.
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.is_regular_file())
            beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"DemoWorld.json"});
}

// A world set aside is never overwritten: two in one second take two names.
TEST_F(DemoWorldFileTest, WorldsSetAsideInOneSecondKeepTheirOwnNames)
{
    const auto file = home() / "Library" / "DemoWorld.json";
    lmdemo::DemoWorld world(file);
    EXPECT_EQ(world.setAside(core::now()), std::nullopt) << "none is kept";
    std::vector<std::string> names;
    for (const double origin : {1.7e9, 1.8e9}) {
        const std::string bytes = Json{{"origin", origin}}.dump();
        ASSERT_TRUE(core::File::writeAtomically(file, bytes));
        const auto aside = world.setAside(core::now());
        ASSERT_TRUE(aside.has_value());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(core::File::read(*aside), bytes);
        names.push_back(aside->filename().string());
    }
    const std::string stem = "DemoWorld-" + localText(core::now(), "yyyyMMdd-HHmmss");
    EXPECT_EQ(names, (std::vector<std::string>{stem + ".json", stem + "-2.json"}));
}
