#pragma once

#include <string>

#include "app/kit/WObject.h"
#include "platform/ui/ViewController.h"

// Presents the share sheet for the application or for one course. Main thread.
class LMShareProvider : public WObject {
public:
    static void shareOnViewController(ui::ViewController& screen);
    // The course image is fetched synchronously; a failed fetch shares without an image.
    static void shareOnViewController(ui::ViewController& screen, const std::string& courseId, const std::string& courseName,
                                      const std::string& imageURL);
};
