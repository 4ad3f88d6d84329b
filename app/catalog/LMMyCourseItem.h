#pragma once

#include <string>

#include "app/kit/WObject.h"
#include "platform/core/Observable.h"

// One course of the learner, as "mycourse.json" lists it. Every field is observable: the row
// that shows the course follows its values while it shows them.
//   auto course = WObject::create<LMMyCourseItem>(reply["data"]["startCourses"][0]);
//   course->live.set(true); // a row showing it brings up its live mark and button
// Main thread.
class LMMyCourseItem : public WObject {
public:
    core::Observable<std::string> courseId;
    core::Observable<std::string> courseAppImage;
    core::Observable<std::string> courseTime;
    core::Observable<std::string> courseTitle;
    core::Observable<std::string> totalCourses;
    // Empty: the row shows the next live time instead.
    core::Observable<std::string> categoryName;
    // The lesson being taught, shown while live.
    core::Observable<std::string> index;
    core::Observable<std::string> lesson;
    core::Observable<std::string> subLesson;
    // Milliseconds since 1970; 0 when no class is coming.
    core::Observable<double> nextLiveTime{0.0};
    core::Observable<bool> live{false};

    void updateWithDictionary(const core::Json& dictionary) override;
    // Every field of the same course from a newer reply, the rows showing this one told of each.
    void takeFields(const LMMyCourseItem& newer);

protected:
    void mapFields(WMapper& m) override;

private:
    // What the mapper read; published to the observables after every fill.
    struct Read {
        std::string courseId, courseAppImage, courseTime, courseTitle, totalCourses, categoryName, index, lesson, subLesson;
        double nextLiveTime = 0;
        bool live = false;
    } m_read;
};
