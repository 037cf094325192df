#include "patient_enquiry_controller.h"

#include "banner_service.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "media_uploads.h"
#include "record_rows.h"
#include "register_enquiry_controller.h"
#include "registration_form.h"
#include "shared_operations.h"

using mivora::Json;
using namespace Qt::StringLiterals;

namespace patient_enquiry {

const QStringList& searchFields()
{
    static const QStringList fields{u"memberName"_s, u"memberFavourName"_s, u"memberContact"_s};
    return fields;
}

std::vector<Json> listConditions(const QString& searchText)
{
    if (searchText.isEmpty())
        return {};
    return {common_utils::searchCondition(searchFields(), searchText)};
}

QString whenText(const mivora::MemberEnquiry& enquiry, const QDate& today)
{
    const QDate day = enquiry.memberEntryDate ? date_time_handler::calendarDayOf(*enquiry.memberEntryDate) : today;
    return date_time_handler::peopleDateText(day.isValid() ? day : today) + u" @ "_s
        + QString::fromStdString(enquiry.appTime);
}

Json conversionBody(const Json& values, const QString& profileImage, const QString& enquiryId)
{
    Json body = register_enquiry::newMemberBody(values, profileImage);
    body.erase("enquiryId");
    body["enquiryId"] = enquiryId.toStdString();
    return body;
}

} // namespace patient_enquiry

namespace {

using controller_utils::global;

} // namespace

PatientEnquiryController::PatientEnquiryController()
    : ListController(2)
{
}

PatientEnquiryController::~PatientEnquiryController() = default;

void PatientEnquiryController::onInit()
{
    const QString titles[] = {u"New Enquiries"_s, u"Medicine Repeat"_s};
    for (int index : {0, 1}) {
        controller_utils::setUpTab(tab(index), titles[index],
            rowDecoder(&mivora::member_enquiry::memberEnquiryFromJson),
            {.model = "MemberEnquiry",
                .sort = "memberEntryDate",
                .limit = index == 0 ? patient_enquiry::pageSize : 1000,
                .message = "Enquiry Info",
                .where = {{"status", 1}}});
    }
    tab(1)->setLoading(false);
    ListController::onInit();
}

void PatientEnquiryController::onReady()
{
    ListController::onReady();
    filterHelper();
}

void PatientEnquiryController::filterHelper()
{
    common_utils::resetThenFetchNewData(this, 0, u"filter"_s); // not awaited
}

Json PatientEnquiryController::pageRequest() const
{
    return pageBody(0, patient_enquiry::listConditions(tab1SearchText()));
}

QCoro::Task<> PatientEnquiryController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    if (index == 1) {
        // "Medicine Repeat" has no rows to fetch: its reset ends at once in the empty view.
        tab(1)->setMoreData(false);
        tab(1)->setLoading(false);
        co_return;
    }
    if (index != 0 || !tab(0)->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
}

const mivora::MemberEnquiry* PatientEnquiryController::enquiryOf(const QString& id) const
{
    return tab1Data()->recordWithId<mivora::MemberEnquiry>(id);
}

QString PatientEnquiryController::whenText(int row) const
{
    const auto* enquiry = tab1Data()->record<mivora::MemberEnquiry>(row);
    return enquiry ? patient_enquiry::whenText(*enquiry, date_time_handler::now().date()) : QString();
}

void PatientEnquiryController::callEnquirer(int row)
{
    const auto* enquiry = tab1Data()->record<mivora::MemberEnquiry>(row);
    const auto digits
        = enquiry ? register_enquiry::digitsOf(QString::fromStdString(enquiry->memberContact)) : std::nullopt;
    if (digits)
        common_utils::makePhoneCall(*digits);
}

void PatientEnquiryController::setFileNumberEnabled(bool enabled)
{
    if (isFileNumberEnabled_ == enabled)
        return;
    isFileNumberEnabled_ = enabled;
    emit isFileNumberEnabledChanged();
}

QCoro::Task<> PatientEnquiryController::openForm(int index, QString formMode, QString editReference)
{
    Q_UNUSED(formMode)
    if (index != 0)
        co_return;
    setFileNumberEnabled(false);
    common_utils::removeImage(upload_);
    storedPatientId_.clear();
    GlobalController& global = ::global();
    // The conversion is an edit of the enquiry, whatever the add right says.
    if (!global.isEditAllowed())
        co_return;
    const mivora::MemberEnquiry* enquiry = enquiryOf(editReference);
    if (!enquiry)
        co_return;
    setFormEditReference(editReference);
    QPointer<PatientEnquiryController> self(this);
    register_enquiry::RegistrationOwner owner{upload_, false, false,
        [self](bool enabled) {
            if (self)
                self->setFileNumberEnabled(enabled);
        },
        {}};
    FormModel* form = register_enquiry::registrationForm({nullptr, enquiry}, owner, global);
    form_ = form;
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, u"Enquiry to Registration"_s, u"EDIT"_s, form, true, selectedTab()));
}

bool PatientEnquiryController::editStoredRecord(FormModel* form, const QString& operation, const QString& storedId)
{
    if (operation != u"custom/saveNewMember" || storedId.isEmpty())
        return false;
    storedPatientId_ = storedId;
    register_enquiry::readBackStoredPatient(form, storedId); // not awaited
    return true;
}

bool PatientEnquiryController::setManualAge(const QString& years)
{
    FormField* dob = form_ ? form_->field(u"memberDob"_s) : nullptr;
    return dob && dob->answerPrompt(years);
}

QCoro::Task<> PatientEnquiryController::saveForm(int form)
{
    if (form == 0) {
        co_await registerEnquiry();
        co_return;
    }
    // "Medicine Repeat" saves nothing.
    ::global().setSaving(true);
    ::global().setSaving(false);
}

QCoro::Task<> PatientEnquiryController::registerEnquiry()
{
    QPointer<PatientEnquiryController> self(this);
    FormModel* form = common_utils::openForm();
    GlobalController& global = ::global();
    global.setSaving(true);
    if (!form) {
        global.setSaving(false);
        co_return;
    }
    const auto registration = register_enquiry::registrationOf(*form);
    if (!registration.refusal.isEmpty()) {
        common_widgets::myMaterialBanner(registration.refusal, u"error");
        global.setSaving(false);
        co_return;
    }
    // Once the conversion is known to be stored, Save edits the stored patient.
    FormRequest request = storedPatientId_.isEmpty()
        ? FormRequest{u"custom/saveNewMember"_s, u"POST"_s,
            patient_enquiry::conversionBody(registration.values, upload_->firstImageName(), formEditReference())}
        : FormRequest{u"common/updateOne"_s, u"PUT"_s,
            register_enquiry::updateMemberBody(registration.values, upload_->firstImageName(), storedPatientId_)};
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    if (!reply || !self || self->isClosed())
        co_return;
    common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}
