/*
 * Lists one member's images under the "Writing" condition and deletes them by id. The start-up
 * hooks take the title from the profile controller, give the single tab its row decoder and query,
 * and start the first fetch; fetchData then builds each page body from the profile's member id.
 * The profile pointer is looked up once, in the constructor, and becomes null if that controller
 * is destroyed, so it is tested before use.
 */
#include "member_timeline_controller.h"

#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "list_utils.h"
#include "member_media.h"
#include "member_medical_info_controller.h"
#include "member_profile_controller.h"
#include "prescription_rules.h"

using mivora::Json;
using namespace Qt::StringLiterals;

MemberTimelineController::MemberTimelineController()
    : ListController(1)
    , profile_(&ControllerRegistry::instance().find<MemberProfileController>())
{
}

MemberTimelineController::~MemberTimelineController() = default;

void MemberTimelineController::onInit()
{
    ListController::onInit();
    // Read once, so the title keeps the name the profile held at this moment.
    pageTitle_ = (profile_ ? profile_->memberName() : QString()) + u"'s Writing Pad"_s;
    tab(0)->setDataModel(rowDecoder(&mivora::member_media::memberMediaFromJson));
    tab(0)->setQuery(member_media_pages::writingQuery());
}

void MemberTimelineController::onReady()
{
    ListController::onReady();
    common_utils::resetThenFetchNewData(this, selectedTab(), u"filter"_s); // not awaited
}

QCoro::Task<> MemberTimelineController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    if (index != 0 || !profile_ || !profile_->useProfileData() || !tab(0)->moreData())
        co_return;
    co_await api_utils::fetchBodyData(
        this, 0, pageBody(0, member_media_pages::conditions(profile_->memberId(), u"Writing"_s)));
}

void MemberTimelineController::deleteMedia(const QString& mediaId)
{
    deleteMediaData(mediaId); // not awaited
}

// Takes the id by value, because deleteMedia does not await the coroutine and its own argument may
// be gone before this ends.
QCoro::Task<> MemberTimelineController::deleteMediaData(QString mediaId)
{
    if (mediaId.isEmpty())
        co_return;
    co_await controller_utils::confirmThenDelete(this, 0, prescription_rules::mediaDeleteBody(mediaId));
}

QString MemberTimelineController::mediaDayText(const QString& mediaId) const
{
    // Null when no held row has this id; the text is then empty.
    const auto* medium = tab1Data()->recordWithId<mivora::MemberMedia>(mediaId);
    return medium ? date_time_handler::peopleDateText(date_time_handler::calendarDayOf(medium->mediaDate)) : QString();
}
