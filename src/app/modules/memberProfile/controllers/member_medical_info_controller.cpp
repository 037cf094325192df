/*
 * Lists one kind of a patient's media, "Before" or "After", and saves added or edited entries. The
 * kind comes from the route's arguments in onInit, and without a valid one the page leaves again
 * and the later methods do nothing. Rows are fetched through the single list tab, then regroup
 * hands them to the grouped model. openForm fills the shared upload slot and the form, and
 * saveForm reads both back, builds the request with reportSave and reloads the list once the
 * server has replied. The patient's id and name are read from the profile controller.
 */
#include "member_medical_info_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "media_uploads.h"
#include "member_media.h"
#include "member_profile_controller.h"
#include "upload_slot.h"

#include <QTimer>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

using controller_utils::global;
using controller_utils::text;

} // namespace

namespace member_media_pages {

// Only a template: "useWhere" is left empty because fetchData passes the patient and kind to
// pageBody separately. saveForm reuses this query as the base of its request, so "useModel" also
// decides where a report is written.
Json reportQuery()
{
    return {{"useModel", "MemberMedia"}, {"useWhere", Json::object()}, {"useSort", {{"mediaDate", -1}}},
        {"useLimit", 20}, {"useMessage", "Media Entry"}};
}

Json writingQuery()
{
    return {{"useModel", "MemberMedia"}, {"useWhere", Json::object()}, {"useSort", {{"mediaDate", -1}}},
        {"useLimit", 20}, {"useMessage", "Media Info"}};
}

// Each condition is its own object, so the caller gets a list of two: for "m1" and "After",
// {"memberId": "m1"} and {"entryType": "After"}.
std::vector<Json> conditions(const QString& memberId, const QString& entryType)
{
    return {{{"memberId", memberId.toStdString()}}, {{"entryType", entryType.toStdString()}}};
}

// Pure function of its arguments, so today's date and the image name are passed in. Reference "0"
// gives a POST to common/insertOne, while "7" gives a PUT to common/updateOne with
// "useUpdateWhere" set to "7".
std::optional<FormRequest> reportSave(Json listQuery, Json values, const QString& entryType,
    const QString& editReference, const QString& imageName, const QString& memberId, const QString& today)
{
    if (imageName.isEmpty())
        return std::nullopt;
    if (!values.is_object())
        values = Json::object();
    // A missing date, one that is not a string, an empty string and the literal text "null" all
    // count as no date.
    const auto date = values.find("mediaDate");
    if (date == values.end() || !date->is_string() || date->get<std::string>().empty()
        || date->get<std::string>() == "null")
        values["mediaDate"] = today.toStdString();
    Json data{{"profileImage", imageName.toStdString()}, {"memberId", memberId.toStdString()},
        {"entryType", entryType.toStdString()}};
    // The page's three keys are set first and win: a form value named "memberId" would be skipped,
    // while "remarks" and "mediaDate" are copied.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!data.contains(it.key()))
            data[it.key()] = it.value(); // the image, patient and kind are the page's
    }
    Json body = std::move(listQuery);
    body["useData"] = std::move(data);
    if (editReference == u"0")
        return FormRequest{u"common/insertOne"_s, u"POST"_s, std::move(body)};
    body["useUpdateWhere"] = editReference.toStdString();
    return FormRequest{u"common/updateOne"_s, u"PUT"_s, std::move(body)};
}

} // namespace member_media_pages

// The profile is looked up, not owned. QPointer turns null when that controller is destroyed,
// which is why later uses test it first.
MemberMedicalInfoController::MemberMedicalInfoController()
    : ListController(1)
    , profile_(&ControllerRegistry::instance().find<MemberProfileController>())
    , groups_(new MediaGroupRows(this))
    , upload_(new UploadSlot(this))
{
}

MemberMedicalInfoController::~MemberMedicalInfoController() = default;

void MemberMedicalInfoController::onInit()
{
    ListController::onInit();
    const QString kind = arguments().toMap().value(u"selectedTitle"_s).toString();
    if (kind != u"Before" && kind != u"After") {
        // Going back waits for the next turn of the event loop, so the page is not popped while it
        // is still being set up. The route is checked again then, so that no other page is popped
        // by mistake.
        QTimer::singleShot(0, this, [this] {
            if (!isClosed() && Navigator::instance().currentRoute() == u"/member-medical-info"_s)
                Navigator::instance().back();
        });
        return;
    }
    selectedTitle_ = kind;
    pageTitle_ = (profile_ ? profile_->memberName() : QString()) + u"'s "_s + kind + u" Media"_s;
    tab(0)->setDataModel(rowDecoder(&mivora::member_media::memberMediaFromJson));
    tab(0)->setQuery(member_media_pages::reportQuery());
}

void MemberMedicalInfoController::onReady()
{
    ListController::onReady();
    // An empty kind means onInit has refused the page and set no query, so nothing may be fetched.
    if (!selectedTitle_.isEmpty())
        common_utils::resetThenFetchNewData(this, selectedTab(), u"filter"_s); // not awaited
}

QCoro::Task<> MemberMedicalInfoController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    if (index != 0 || !profile_ || selectedTitle_.isEmpty() || !tab(0)->moreData())
        co_return;
    // The controller can be destroyed while the request is awaited, so afterwards it is reached
    // only through this guarded pointer.
    QPointer<MemberMedicalInfoController> self(this);
    co_await api_utils::fetchBodyData(
        this, 0, pageBody(0, member_media_pages::conditions(profile_->memberId(), selectedTitle_)));
    if (self && !self->isClosed())
        self->regroup(); // also after a failure, over what is loaded
}

void MemberMedicalInfoController::regroup()
{
    const auto rows = tab1Data()->records<mivora::MemberMedia>();
    groups_->setMedia(std::vector<mivora::MemberMedia>(rows.begin(), rows.end()));
}

QCoro::Task<> MemberMedicalInfoController::openForm(int index, QString formMode, QString editReference)
{
    if (index != 0 || selectedTitle_.isEmpty())
        co_return;
    // The slot is shared by successive forms. It is emptied before the edited report's image is
    // set, or the previous form's image could be saved with this one.
    common_utils::removeImage(upload_);
    GlobalController& g = global();
    const mivora::MemberMedia* medium = nullptr;
    if (formMode == u"EDIT") {
        if (!g.isEditAllowed())
            co_return;
        setFormEditReference(editReference);
        // Points into the loaded rows. That holds because this coroutine never suspends while
        // using it.
        medium = tab1Data()->recordWithId<mivora::MemberMedia>(editReference);
        if (!medium)
            co_return;
        if (!medium->profileImage.empty()) {
            // The stored image counts as chosen, so an edit that changes only the date or remarks
            // still passes reportSave's image check.
            upload_->setFirstImageName(text(medium->profileImage));
            upload_->setFileSelected(true);
        }
    } else if (!g.isAddAllowed()) {
        co_return;
    }
    auto* form = new FormModel;
    form->add(u"photo"_s, FormField::Kind::Image).uploadArea(upload_, QString::fromUtf16(upload_rules::documents));
    form->add(u"mediaDate"_s, FormField::Kind::Date, u"Date"_s)
        .initial(medium ? date_time_handler::myDateForInput(medium->mediaDate) : date_time_handler::myTodayDate())
        .rules({form_validators::required()})
        .inPart(1);
    form->add(u"remarks"_s, FormField::Kind::MultiLine, u"Remarks - If Any"_s)
        .initial(medium ? text(medium->remarks) : QString())
        .lineCount(4)
        .wordsCapitalised()
        .inPart(1);
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        this, QString::fromStdString(tab(0)->query().value("useMessage", std::string())), formMode, form, true, 0));
}

QCoro::Task<> MemberMedicalInfoController::saveForm(int form)
{
    if (form != 0)
        co_return;
    QPointer<MemberMedicalInfoController> self(this);
    FormModel* open = common_utils::openForm();
    if (!open || !profile_) {
        // No request will be sent on this path, so the saving flag has to be cleared here, and
        // likewise after a refusal below.
        global().setSaving(false);
        co_return;
    }
    auto request = member_media_pages::reportSave(tab(0)->query(), open->values(), selectedTitle_, formEditReference(),
        upload_->firstImageName(), profile_->memberId(), date_time_handler::myTodayDate());
    if (!request) {
        common_utils::refuseSave(open, u"Media File is Required"_s, u"photo"_s);
        global().setSaving(false);
        co_return;
    }
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(*request));
    // Without a reply the list is left as it is. With one it is reset and fetched anew, since a
    // changed date can move a report to another day's group.
    if (reply && self && !self->isClosed())
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}
