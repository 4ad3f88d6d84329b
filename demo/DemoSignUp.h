#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "demo/DemoOrders.h"
#include "demo/LoopbackServer.h"
#include "platform/core/Json.h"

namespace lmdemo {

class DemoCourses;
class DemoOrders;

// Sign-ups for the demo courses: the course summary the confirmation screens load, the paid
// sign-up (paid with study coins) and the free one. Each sign-up pays the course's unpaid order,
// or adds a paid one, which makes the course the learner's in every course reply. Which courses send printed
// materials (and so need a delivery address) comes from "signup.json" of the data folder.
//   DemoSignUp signUp(orders, courses);  signUp.load(dir);  signUp.serve(server);
// Thread-safe: the server's threads and the program may call it at once.
class DemoSignUp {
public:
    DemoSignUp(DemoOrders& orders, const DemoCourses& courses) : m_orders(orders), m_courses(courses) {}

    void load(const std::filesystem::path& dataDir);
    void serve(LoopbackServer& server);
    // Takes the coins a paid sign-up costs, with the text of the coin record; false when the
    // balance is too small. Without one every paid sign-up goes through.
    void setDebit(std::function<bool(int coins, const std::string& text)> debit);
    // Whether a request carries the learner's session: only such a request signs up. Without one
    // nobody is signed in.
    void setSessionCheck(std::function<bool(const RecordedRequest&)> signedIn);

    bool signedUp(const std::string& courseId) const;

private:
    // The detail's "data" of a course, null for an unknown id.
    core::Json course(const std::string& courseId) const;
    core::Json summary(const RecordedRequest& request) const;
    core::Json paidSubmit(const RecordedRequest& request);
    core::Json freeSubmit(const RecordedRequest& request);
    // A new order for the course, unpaid until the sign-up pays it, with the address when
    // materials go out.
    static core::Json newOrder(const std::string& courseId, const core::Json& course, const core::Json& address);

    DemoOrders& m_orders;
    const DemoCourses& m_courses;
    mutable std::mutex m_mutex;
    std::set<std::string> m_materials;
    std::function<bool(int, const std::string&)> m_debit;
    SessionCheck m_signedIn;
};

} // namespace lmdemo
