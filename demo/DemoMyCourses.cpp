#include "demo/DemoPlatform.h"

#include <algorithm>

#include "platform/core/Json.h"

namespace lmdemo {

namespace {

constexpr size_t kPageSize = 10;

// A page number of at most six digits, or 0 for anything else.
size_t pageNumber(const std::string& text)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return size_t(std::stoul(text));
}

} // namespace

void DemoPlatform::serveMyCourses()
{
    // The learner's courses: only a request with the learner's session gets them; with "expire", the
    // expired ones.
    m_server.route("GET", "course", "/course/app/mycourse.json", [this](const RecordedRequest& request) {
        if (!signedIn(request))
            return Reply::json(core::Json{{"data", nullptr}, {"error", "请先登录"}});
        const core::Json data = m_courses.myCourses(request.params.count("expire") > 0);
        return Reply::json(core::Json{{"data", data}});
    });

    // A zone's courses ten to a page: page 1 under "courseList", later pages under
    // "courseInfoList"; an unknown zone has none.
    m_server.route("GET", "course", "/course/app/list.json", [this](const RecordedRequest& request) {
        const size_t page = pageNumber(request.param("page"));
        if (page == 0)
            return Reply::json(core::Json{{"data", nullptr}, {"error", "参数错误"}});
        const core::Json courses = m_courses.zone(request.param("cateId"), signedIn(request));
        core::Json slice = core::Json::array();
        const size_t from = std::min(courses.size(), (page - 1) * kPageSize);
        for (size_t i = from; i < std::min(courses.size(), from + kPageSize); ++i)
            slice.push_back(courses[i]);
        return Reply::json(core::Json{{"data", {{page == 1 ? "courseList" : "courseInfoList", slice}}}});
    });
}

} // namespace lmdemo
