// Course API replies: the body checked and parsed as a reply, the envelope unwrapped, and its data
// read by every model and row the app fills from replies.
#include "app/account/WUser.h"
#include "app/catalog/LMCourseDetailLessonHeaderItem.h"
#include "app/catalog/LMCourseDetailLessonListItem.h"
#include "app/catalog/LMCourseDetailModel.h"
#include "app/catalog/LMCourseDetailTimeItem.h"
#include "app/catalog/LMCourseScheduleHeaderItem.h"
#include "app/catalog/LMCourseScheduleLessonItem.h"
#include "app/catalog/LMCourseScheduleModel.h"
#include "app/catalog/LMDownloadCourseItem.h"
#include "app/catalog/LMLessonModel.h"
#include "app/catalog/LMTeacher.h"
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
#include "app/playback/LMRecordModel.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/net/HttpClient.h"

namespace {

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
    LMCourseScheduleModel::create(data, {teacher});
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
    net::HttpResponse response;
    response.status = 200;
    response.headers.set("Content-Type", "application/json");
    response.body = std::string(lmfuzz::text(data, size));
    auto [reply, error] = net::HttpOperation::parseReply(response, net::ReplyPolicy{});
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
