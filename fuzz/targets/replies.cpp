// Course API replies: the body checked and parsed as a reply, the envelope unwrapped, and its data
// read by every model and row the app fills from replies.
#include "app/Classes/Session/WUser.h"
#include "app/Classes/Courses/LMCourseDetailLessonHeaderItem.h"
#include "app/Classes/Courses/LMCourseDetailLessonListItem.h"
#include "app/Classes/Courses/LMCourseDetailModel.h"
#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"
#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"
#include "app/Classes/Courses/LMCourseScheduleModel.h"
#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/Classes/Courses/LMLessonModel.h"
#include "app/Classes/Courses/LMTeacher.h"
#include "app/Classes/Courses/LMCourseDetailTimeItem.h"
#include "app/catalog/LMMyCourseItem.h"
#include "app/catalog/LMMyCourseModel.h"
#include "app/catalog/LMTopicItem.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMAddress.h"
#include "app/commerce/LMCourseInfo.h"
#include "app/commerce/LMExpressInfo.h"
#include "app/commerce/LMMyOrdersModel.h"
#include "app/commerce/LMOrderItem.h"
#include "app/commerce/LMOrderItemInfo.h"
#include "app/commerce/LMRecordCellItem.h"
#include "app/commerce/LMSuveyModel.h"
#include "app/live/LMChatHistoryCellItem.h"
#include "app/messages/LMMsgCellItem.h"
#include "app/catalog/PZLevelHeaderItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/net/HttpClient.h"

namespace {

// Builds every model and row type from the same JSON value, whatever its shape. The detail model
// is also handed to the time row, and the teacher made from the data feeds the schedule model's
// teacher names.
void readModels(const core::Json& data)
{
    // The rows that turn a reply's numbers into counts: the sign-up countdown, the coin balance.
    LMCourseDetailTimeItem().setDetailModel(WObject::create<LMCourseDetailModel>(data));
    LMAccountManager::balanceFrom(data);
    WObject::create<LMTopicItem>(data);
    WObject::create<PZLevelHeaderItem>(data);
    WObject::create<LMLessonModel>(data);
    WObject::create<LMRecordModel>(data);
    WObject::create<WUser>(data);
    WObject::create<LMCourseDetailLessonHeaderItem>(data);
    WObject::create<LMCourseDetailLessonListItem>(data);
    WObject::create<LMCourseScheduleHeaderItem>(data);
    WObject::create<LMCourseScheduleLessonItem>(data);
    WObject::create<LMDownloadCourseItem>(data);
    const auto teacher = WObject::create<LMTeacher>(data);
    // teacherNames takes a list, here holding only the one teacher built from this data.
    LMCourseScheduleModel::create(data, LMCourseScheduleModel::teacherNames({teacher}));
    WObject::arrayWithDicionaryArray<LMTeacher>(data);
    WObject::create<LMMyCourseModel>(data);
    WObject::create<LMMyCourseItem>(data);
    WObject::create<LMMyOrdersModel>(data);
    WObject::create<LMOrderItem>(data);
    WObject::create<LMOrderItemInfo>(data);
    WObject::create<LMCourseInfo>(data);
    WObject::create<LMExpressInfo>(data);
    WObject::create<LMAddress>(data);
    WObject::create<LMSuveyModel>(data);
    WObject::create<LMRecordCellItem>(data);
    WObject::create<LMMsgCellItem>(data);
    WObject::create<LMChatHistoryCellItem>(data);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A status 200 JSON response is wrapped around the input so that parseReply treats the body as
    // a course API reply under the default ReplyPolicy.
    net::HttpResponse response;
    response.status = 200;
    response.headers.set("Content-Type", "application/json");
    response.body = std::string(lmfuzz::text(data, size));
    // parseReply yields both a reply and an error; both go to the envelope handler as they are, so
    // failed parses reach it as well.
    auto [reply, error] = net::HttpOperation::parseReply(response, net::ReplyPolicy{});
    // The handler is built from a callback and invoked at once. The callback reads models from the
    // unwrapped data, from each element of it as an array and from each member value when it is an
    // object, so nested shapes reach the models too.
    LMEnvelopeHandler([](const auto&, const core::Json& data, const std::optional<std::string>&) {
        readModels(data);
        for (const auto& element : core::asArray(data))
            readModels(element);
        if (data.is_object())
            for (const auto& [key, value] : data.items())
                readModels(value);
    })(nullptr, reply, error);
    return 0;
}
