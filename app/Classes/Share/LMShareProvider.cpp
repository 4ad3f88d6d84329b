/*
 * Builds share data for each platform and hands it, with the share app key and the platform list,
 * to the share aggregator's sheet. The application share links to the course site root and uses
 * the bundled banner image. The course share links to the course page and uses an image fetched
 * over HTTP on the calling thread before the sheet appears.
 */
#include "app/Classes/Share/LMShareProvider.h"

#include "app/Classes/Settings/LMSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/services/ShareAggregator.h"
#include "platform/ui/Image.h"

namespace {

using services::SharePlatform;

// The platforms offered on the sheet; each of them gets an entry in the data built below.
const std::vector<SharePlatform> kPlatforms = {SharePlatform::SinaWeibo, SharePlatform::QQ, SharePlatform::WeChatSession,
                                               SharePlatform::WeChatTimeline, SharePlatform::ZamraSession, SharePlatform::ZamraCircle};

void present(ui::ViewController& screen, const std::string& link, const std::string& weiboText, const std::string& sheetText,
             std::shared_ptr<ui::Image> image)
{
    std::map<SharePlatform, services::ShareData> data;
    // Three platforms get the link with a fixed title; the microblog entry gets only its text,
    // which already holds the link, and the last two get only the link.
    for (auto platform : {SharePlatform::QQ, SharePlatform::WeChatSession, SharePlatform::WeChatTimeline})
        data[platform] = {link, std::string("Morvane"), std::nullopt};
    data[SharePlatform::SinaWeibo] = {std::nullopt, std::nullopt, weiboText};
    data[SharePlatform::ZamraSession] = {link, std::nullopt, std::nullopt};
    data[SharePlatform::ZamraCircle] = {link, std::nullopt, std::nullopt};
    services::ShareAggregator::shared().showShareSheet(screen.view(), LMSettings::shared().text("shareAppKey"), sheetText,
                                                        std::move(image), kPlatforms, data);
}

} // namespace

void LMShareProvider::shareOnViewController(ui::ViewController& screen)
{
    const std::string home = LMSettings::shared().courseSiteRoot().url();
    // The application share has a fixed sheet text and the bundled "banner0" image.
    present(screen, home, "我在使用Morvane学习，感觉不错推荐给你!" + home, "test", ui::Image::named("banner0"));
}

void LMShareProvider::shareOnViewController(ui::ViewController& screen, const std::string& courseId, const std::string& courseName,
                                            const std::string& imageURL)
{
    const std::string page = LMCoursePageURL(courseId);
    const std::string text = "我在使用Morvane学习“" + courseName + "”，感觉不错推荐给你!";
    std::shared_ptr<ui::Image> image;
    if (!imageURL.empty()) {
        auto request = net::HttpRequest::get(imageURL);
        // The fetch blocks the calling thread, so a 10-second timeout caps how long the sheet
        // waits.
        request.timeout = 10;
        auto result = net::sendSynchronousRequest(request);
        if (!result.error && result.response.status == 200)
            image = ui::Image::fromData(result.response.body, 2);
    }
    // The microblog text gets the page appended, while the sheet text does not.
    present(screen, page, text + page, text, image);
}
