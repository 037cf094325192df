#include "member_timeline_controller.h"

#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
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

QCoro::Task<> MemberTimelineController::deleteMediaData(QString mediaId)
{
    auto& registry = ControllerRegistry::instance();
    if (mediaId.isEmpty() || !registry.isLive<GlobalController>())
        co_return;
    if (!registry.find<GlobalController>().isDeleteAllowed())
        co_return; // it has shown "Limited Access!"
    QPointer<MemberTimelineController> self(this);
    const bool confirmed = co_await DialogService::instance().confirm(
        u"Are you sure?"_s, u"You won't be able to revert this!"_s, u"Delete"_s, true);
    if (!confirmed || !self || self->isClosed())
        co_return;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(
            u"common/updateOne"_s, u"PUT"_s, prescription_rules::mediaDeleteBody(mediaId), true);
        common_widgets::myMaterialBanner(reply);
        if (self && !self->isClosed())
            common_utils::resetThenFetchNewData(self, 0, u"server"_s); // not awaited
    } catch (const std::exception&) {
        // the REST client has shown its banner; the list stays
    }
}

QString MemberTimelineController::mediaDayText(const QString& mediaId) const
{
    const auto* medium = tab1Data()->recordWithId<mivora::MemberMedia>(mediaId);
    return medium ? date_time_handler::peopleDateText(date_time_handler::calendarDayOf(medium->mediaDate)) : QString();
}
