/*
 * Loads a lesson's notices once from the live host and keeps the list sorted and free of repeats
 * as pushed notices arrive. initWithCourseId stores the ids and sends the request. The reply goes
 * to didLoad, which merges in notices pushed before it came and hands the result to show, which
 * either sorts the notices with cmpt or shows the empty row. addNewNotice puts a new notice at the
 * top and, while the reply is pending, also keeps it in m_pushedEarly so the reply's list does not
 * lose it. Expanding or folding a row reaches handleActionForCell, which reloads that row.
 */
#include "app/live/LMNoticeListViewController.h"

#include <algorithm>

#include "app/Classes/Courses/LMLessonModel.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMNoticeListItem.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMNoticeListViewController);

namespace {
// The live host is given as long for the notices as for the live screen's own calls.
constexpr core::Seconds kNoticeTimeout = 3;

// Two notices count as the same when their send time and text both match; ids are compared only in
// addNewNotice.
bool sameNotice(const LMNoticeListItem& a, const LMNoticeListItem& b) { return a.sendTime == b.sendTime && a.value == b.value; }
} // namespace

void LMNoticeListViewController::initWithCourseId(const std::string& courseId, const std::string& lessonId,
                                                  const std::string& subLessonId)
{
    LM_ASSERT_MAIN();
    m_networkManager = LMHTTPManager::liveManager();
    m_courseId = courseId;
    m_lessonId = lessonId;
    m_subLessonId = subLessonId;
    loadNotices();
}

const LMNoticeListViewController::Comparator& LMNoticeListViewController::cmpt()
{
    LM_ASSERT_MAIN();
    if (!m_cmpt)
        m_cmpt = [](const LMNoticeListItem& a, const LMNoticeListItem& b) { return a.sendTime > b.sendTime; };
    return m_cmpt;
}

void LMNoticeListViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(WColorWithHex(0xF0F0F0));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
}

void LMNoticeListViewController::loadNotices()
{
    const auto weak = weakSelf<LMNoticeListViewController>();
    core::Json parameters{{"courseId", m_courseId}, {"lessonId", LMLessonModel::joinedLessonId(m_lessonId, m_subLessonId)}};
    m_networkManager->send("GET", "allNotice", parameters, kNoticeTimeout,
                           core::guarded(weak, [this](const auto&, const std::optional<core::Json>& reply,
                                                      const std::optional<net::Error>& error) {
                               std::vector<std::shared_ptr<LMNoticeListItem>> notices;
                               const core::Json& r = reply.value_or(core::Json());
                               // An error, a missing or non-integer issucc, issucc other than 1,
                               // or a value that doesn't parse as an array each leave the list
                               // empty, which shows the empty row.
                               if (!error && core::at(r, "issucc").is_number_integer() && core::asInt(core::at(r, "issucc")) == 1)
                                   notices = WObject::arrayWithDicionaryArray<LMNoticeListItem>(core::at(r, "value"))
                                                 .value_or(std::vector<std::shared_ptr<LMNoticeListItem>>());
                               didLoad(std::move(notices));
                           }));
}

void LMNoticeListViewController::didLoad(std::vector<std::shared_ptr<LMNoticeListItem>> notices)
{
    m_loaded = true;
    // A pushed notice is kept only when the reply doesn't already hold it, matched by time and
    // text.
    for (const auto& pushed : m_pushedEarly)
        if (std::none_of(notices.begin(), notices.end(), [&](const auto& n) { return sameNotice(*n, *pushed); }))
            notices.push_back(pushed);
    m_pushedEarly.clear();
    show(std::move(notices));
}

void LMNoticeListViewController::show(std::vector<std::shared_ptr<LMNoticeListItem>> notices)
{
    if (notices.empty()) {
        setOneDItems(Items{std::make_shared<LMNoNoticeCellItem>(std::string(kNoNotice))});
        return;
    }
    const auto& before = cmpt();
    // stable_sort keeps notices with equal send times in the order they arrived.
    std::stable_sort(notices.begin(), notices.end(), [&](const auto& a, const auto& b) { return before(*a, *b); });
    setOneDItems(Items(notices.begin(), notices.end()));
}

bool LMNoticeListViewController::addNewNotice(const std::shared_ptr<LMNoticeListItem>& notice)
{
    LM_ASSERT_MAIN();
    if (!notice)
        return false;
    // Works on a copy of the rows, which setOneDItems then replaces as a whole.
    Items rows = oneDItems() ? oneDItems()->items : Items();
    const auto listed = [&](const std::shared_ptr<WTableViewCellItem>& row) {
        auto other = std::dynamic_pointer_cast<LMNoticeListItem>(row);
        return other && ((!notice->noticeId.empty() && other->noticeId == notice->noticeId) || sameNotice(*other, *notice));
    };
    // Checks both the shown rows and the early-pushed notices, so a repeat push before the reply
    // is also refused.
    if (std::any_of(rows.begin(), rows.end(), listed) || std::any_of(m_pushedEarly.begin(), m_pushedEarly.end(), listed))
        return false;
    if (!m_loaded)
        m_pushedEarly.push_back(notice);
    // The empty-state row is dropped before the first real notice goes in.
    if (rows.size() == 1 && std::dynamic_pointer_cast<LMNoMsgCellItem>(rows[0]))
        rows.clear();
    // A pushed notice goes to the top without sorting; if the reply comes later, show sorts the
    // whole list again.
    rows.insert(rows.begin(), notice);
    setOneDItems(std::move(rows));
    return true;
}

void LMNoticeListViewController::handleActionForCell(WTableViewCell&, const core::Value& object, const std::string&)
{
    LM_ASSERT_MAIN();
    auto notice = object.object<LMNoticeListItem>();
    auto section = oneDItems();
    if (!notice || !section)
        return;
    const auto it = std::find(section->items.begin(), section->items.end(), notice);
    if (it == section->items.end())
        return;
    // Clears the cached height so the table asks heightForTableView again with the new isOpen.
    notice->setNeedsRecaculateHeight();
    if (auto table = tableView())
        table->reloadRowsAtIndexPaths({ui::IndexPath{0, int(it - section->items.begin())}}, ui::TableViewRowAnimation::Fade);
}
