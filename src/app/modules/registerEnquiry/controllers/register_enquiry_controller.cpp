#include "register_enquiry_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "media_uploads.h"
#include "number_format.h"
#include "payment_bill.h"
#include "prescription_rules.h"
#include "registration_form.h"
#include "search_helpers.h"
#include "shared_operations.h"
#include "storage_utils.h"
#include "variant_list_model.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <cmath>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace register_enquiry {

namespace {

Json pattern(const QString& text)
{
    return {{"$regex", common_utils::escapeRegex(text).toStdString()}, {"$options", "i"}};
}

std::string str(const QString& text)
{
    return text.toStdString();
}

using controller_utils::text;

Json visitCheck(Json conditions, bool newestFirst)
{
    Json body = {{"useModel", "Appointment"}, {"useWhere", {{"$and", std::move(conditions)}}},
        {"useMessage", "Appointment Info"}};
    if (newestFirst)
        body["useSort"] = {{"appointDate", -1}};
    return body;
}

// The "_id" of a populated reference or the reference itself; nothing for none.
std::optional<std::string> referenceId(const Json& value)
{
    if (value.is_object()) {
        const auto it = value.find("_id");
        if (it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
        return std::nullopt;
    }
    if (value.is_string() && !value.get_ref<const std::string&>().empty()
        && value.get_ref<const std::string&>() != "null")
        return value.get<std::string>();
    return std::nullopt;
}

Json member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

} // namespace

const QStringList& searchFields()
{
    static const QStringList fields{u"regNo"_s, u"memberContact"_s, u"memberName"_s, u"memberAdditionalContact"_s,
        u"memberEmail"_s, u"memberFavourName"_s};
    return fields;
}

Search searchClause(const QString& first, const QString& chosen, const QString& second)
{
    Search out;
    const std::string field = str(chosen);
    if (!first.isEmpty()) {
        out.searchText = first;
        Json anyField = common_utils::searchCondition(searchFields(), first);
        if (!second.isEmpty())
            anyField = {{"$and", Json::array({std::move(anyField), {{field, pattern(second)}}})}};
        out.clause = std::move(anyField);
    } else if (!second.isEmpty()) {
        out.searchText = second;
        out.clause = Json{{field, pattern(second)}};
    }
    return out;
}

Json listWhere(const std::optional<Json>& dateClause, const std::optional<Json>& searchClause, const QString& cabin)
{
    Json all = Json::array();
    if (dateClause)
        all.push_back(*dateClause);
    if (searchClause)
        all.push_back(*searchClause);
    if (!cabin.isEmpty())
        all.push_back({{"cabin", str(cabin)}});
    all.push_back({{"status", 1}});
    return {{"$and", std::move(all)}};
}

Json checkInCheck(const QString& patientId, const QString& today)
{
    return visitCheck(
        Json::array(
            {{{"patient", str(patientId)}}, {{"appointDate", str(today)}}, {{"status", 1}}, {{"entryType", "en"}},
                {{"$or",
                    Json::array({{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}}}),
        false);
}

Json futureCheck(const QString& patientId, const QString& today)
{
    return visitCheck(Json::array({{{"patient", str(patientId)}}, {{"appointDate", {{"$gte", str(today)}}}},
                          {{"isPaymentDone", false}}, {{"isPharmacyDone", false}}, {{"status", 1}},
                          {{"entryType", "en"}}, {{"appStatus", "PENDING"}}}),
        true);
}

Json caseCheck(const QString& patientId, const QString& today)
{
    return visitCheck(Json::array({{{"patient", str(patientId)}}, {{"appointDate", {{"$gte", str(today)}}}},
                          {{"status", 1}}, {{"entryType", "case"}}, {{"appStatus", "PENDING"}}}),
        true);
}

Json directCheck(const QString& patientId, const QString& today)
{
    return visitCheck(Json::array({{{"patient", str(patientId)}}, {{"appointDate", str(today)}}, {{"status", 1}},
                          {{"$or", Json::array({{{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}}}),
        false);
}

Json previousVisitsBody(const QString& patientId)
{
    return {{"useModel", "Appointment"},
        {"useWhere",
            {{"$and", Json::array({{{"patient", str(patientId)}}, {{"appStatus", "CHECKOUT"}}, {{"status", 1}}})}}},
        {"useLimit", 5}, {"useSort", {{"appointDate", -1}}}};
}

Json repeatCheck(const QString& patientId)
{
    return visitCheck(
        Json::array({{{"patient", str(patientId)}}, {{"appStatus", "CHECKOUT"}}, {{"status", 1}}}), false);
}

QVariantList menuFor(const QString& patientType, int staffLevelStatus)
{
    QVariantList items{
        dropDownItem(u"CheckIn"_s, u"Check-In"_s), dropDownItem(u"FutureApp"_s, u"Future Appointment"_s)};
    if (patientType == u"ACUTE")
        items << dropDownItem(u"CaseApp"_s, u"Case Appointment"_s);
    items << dropDownItem(u"Repeat"_s, u"Repeat"_s);
    if (staffLevelStatus == 3)
        items << dropDownItem(u"tOpd"_s, u"T-OPD"_s) << dropDownItem(u"Direct"_s, u"Direct"_s);
    items << dropDownItem(u"Edit"_s, u"Edit"_s);
    return items;
}

std::optional<QString> digitsOf(const QString& number)
{
    QString digits;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

std::optional<QString> chatAddress(
    const QString& base, const QString& countryCode, const QString& contact, const QString& tagline)
{
    const QUrl url(base, QUrl::StrictMode);
    const auto country = digitsOf(countryCode);
    const auto number = digitsOf(contact);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !number)
        return std::nullopt;
    QUrl address = url;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    address.setPath(path + country.value_or(QString()) + *number);
    QUrlQuery query;
    query.addQueryItem(u"text"_s, QString(tagline).replace(u'+', u"%2B"_s).replace(u'&', u"%26"_s));
    address.setQuery(query);
    return address.toString(QUrl::FullyEncoded);
}

QString dobLabel(const QDate& birth, const QDate& today)
{
    return u"Date Of Birth [Age : "_s + prescription_rules::ageText(birth, today) + u']';
}

std::optional<QDate> manualAgeBirthday(const QString& years, const QDate& today)
{
    bool whole = false;
    const int n = years.trimmed().toInt(&whole);
    if (!whole || n < 0 || n > 200)
        return std::nullopt;
    return QDate(today.year() - n, 1, 1);
}

Registration registrationValues(Json values, const QString& tehsil, const QString& district, const QString& occupation,
    const QString& today, const QString& now)
{
    auto blank = [](const QString& value) { return value.trimmed().isEmpty() || value == u"null"; };
    if (blank(tehsil))
        return {Json(), u"Village/Tehsil is Required"_s};
    if (blank(district))
        return {Json(), u"District is Required"_s};
    if (!values.is_object())
        values = Json::object();
    values["memberTehsil"] = str(tehsil);
    values["memberDistrict"] = str(district);
    values["memberOccupation"] = str(occupation);
    values["appointDate"] = str(today);
    values["appointTime"] = str(now);
    values["checkIn"] = str(now);
    const Json dob = member(values, "memberDob");
    if (!dob.is_string() || dob.get_ref<const std::string&>().empty() || dob.get_ref<const std::string&>() == "null")
        values["memberDob"] = str(today);
    return {std::move(values), QString()};
}

Json newMemberBody(const Json& values, const QString& profileImage)
{
    Json body = {{"skipMiddleWare", true}, {"profileImage", str(profileImage)}};
    for (const auto& [key, value] : values.items())
        body[key] = value;
    return body;
}

Json updateMemberBody(const Json& values, const QString& profileImage, const QString& memberId)
{
    Json data = {{"profileImage", str(profileImage)}};
    for (const auto& [key, value] : values.items())
        data[key] = value;
    return {{"useModel", "MemberInfo"}, {"useUpdateWhere", str(memberId)}, {"useData", std::move(data)}};
}

QVariantList chronicOptions(const mivora::BusinessInfo& clinic, const QString& configuredClinicId)
{
    QVariantList items;
    if (!configuredClinicId.isEmpty() && text(clinic.id) == configuredClinicId)
        items << dropDownItem(u"BASIC PANEL"_s, u"YES - BASIC PANEL - "_s + common_utils::indianPriceFormat(1000.0));
    items << dropDownItem(
        u"BASIC CHRONIC"_s, u"YES - BASIC CHRONIC - "_s + common_utils::indianPriceFormat(clinic.basicCaseAppAdvance));
    items << dropDownItem(u"ADVANCE CHRONIC"_s,
        u"YES - ADVANCE CHRONIC - "_s + common_utils::indianPriceFormat(clinic.advanceCaseAppAdvance));
    items << dropDownItem(u"NO"_s, u"NO"_s);
    return items;
}

int chargeDays(const mivora::BusinessInfo& clinic)
{
    return prescription_rules::chargeDaysMultiple(clinic);
}

double dayPriceFor(const mivora::BusinessInfo& clinic, const mivora::MemberInfo& patient)
{
    const double price = prescription_rules::dayPriceOf(clinic, patient.patientType, patient.dayPrice);
    return price < 0 ? 0 : price;
}

QString costLabel(int multiple)
{
    return u"Cost for "_s + QString::number(multiple) + (multiple >= 2 ? u" Days"_s : u" Day"_s);
}

QString medicineDaysLabel(int multiple)
{
    QString label = u"Medicine Days "_s;
    if (multiple >= 2)
        label += u"(Multiples of "_s + QString::number(multiple) + u')';
    return label;
}

std::optional<QString> medicineDaysFailure(const QString& days, int multiple)
{
    const QString trimmed = days.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool whole = false;
    const qlonglong number = trimmed.toLongLong(&whole);
    if (!whole || number < 0)
        return form_validators::invalidNumberText;
    return prescription_rules::vialDaysFailure(trimmed, multiple);
}

RepeatFigures repeatFigures(const RepeatInput& in)
{
    using common_utils::roundToTwoDecimals;
    RepeatFigures out;
    const int multiple = std::max(1, in.multiple);
    // Money shown or sent is rounded to two decimals, so binary drift never reaches the form or the ledger.
    out.total = roundToTwoDecimals(in.cost * (static_cast<double>(in.days) / multiple));
    out.discount = roundToTwoDecimals(out.total * in.discountPercent / 100.0);
    out.net = roundToTwoDecimals(out.total + in.extra - out.discount);
    out.current = roundToTwoDecimals(out.net + in.oldBalance - in.paid);
    out.totalLabel = u"Medicine Total"_s;
    QString description = u"REPEAT PHARMACY TOTAL [Medicine Charges : "_s + common_utils::realText(out.total);
    if (in.extra > 0) {
        const QString remarks = in.remarks.trimmed();
        description += u" + "_s + (remarks.isEmpty() || remarks == u"null" ? u"Additional Charges"_s : remarks)
            + u" : "_s + common_utils::realText(in.extra);
    }
    if (out.discount > 0) {
        description += u" - Discount Amount : "_s + common_utils::realText(out.discount);
        out.totalLabel = u"Medicine Total with "_s + common_utils::realText(in.discountPercent) + u"% Discount @ "_s
            + common_utils::realText(out.discount);
    }
    out.description = description + u']';
    return out;
}

double amountDue(const RepeatFigures& figures, double oldBalance)
{
    return std::max(0.0, common_utils::roundToTwoDecimals(figures.net + oldBalance));
}

std::optional<double> balanceOf(const Json& reply)
{
    const auto data = reply.is_object() ? reply.find("data") : reply.end();
    if (data == reply.end() || !data->is_array() || data->size() < 2 || !(*data)[1].is_number())
        return std::nullopt;
    return (*data)[1].get<double>();
}

QVariantList readPreviousVisits(const Json& reply, std::vector<Json>& visits)
{
    QVariantList items;
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_object())
        return items;
    const Json& page = reply["data"];
    if (!page.contains("docs") || !page["docs"].is_array())
        return items;
    for (const Json& visit : page["docs"]) {
        try {
            const auto decoded = mivora::Appointment::fromJson(visit);
            visits.push_back(visit);
            const QDate day = decoded.appointDate.date();
            items << dropDownItem(text(decoded.id),
                date_time_handler::dateLocale().toString(day, u"dd-MMM-yyyy"_s) + u" | "_s
                    + QString::number(decoded.vialDays) + u" Days"_s);
        } catch (const std::exception&) {
            continue;
        }
    }
    return items;
}

Json repeatVisit(
    const mivora::MemberInfo& patient, const Json& previous, int days, const QString& today, const QString& now)
{
    Json visit = {{"patient", patient.id}, {"patientCategory", patient.patientCategory.id},
        {"cabin", member(previous, "cabin")}, {"attendCabin", member(previous, "attendCabin")}, {"entryType", "repeat"},
        {"appointDate", str(today)}, {"appointTime", str(now)}, {"checkIn", str(now)}, {"cabinIn", str(now)},
        {"cabinOut", str(now)}, {"visitDetails", member(previous, "visitDetails")}};
    auto reference = [&](const char* key) {
        if (const auto id = referenceId(member(previous, key)))
            visit[key] = *id;
    };
    if (const auto cabin = referenceId(visit["cabin"]))
        visit["cabin"] = *cabin;
    if (const auto attend = referenceId(visit["attendCabin"]))
        visit["attendCabin"] = *attend;
    reference("cabinMedicine");
    visit["cabinPotency"] = member(previous, "cabinPotency");
    reference("cabinPosology");
    visit["sachitMedicine"] = member(previous, "sachitMedicine");
    visit["noOfSachit"] = member(previous, "noOfSachit");
    reference("sachitPosology");
    visit["vialMedicine"] = member(previous, "vialMedicine");
    reference("vialRepeat");
    visit["vialDays"] = days;
    visit["appNote"] = member(previous, "appNote");
    for (const char* key : {"rubrics1", "rubrics2", "rubrics3", "rubrics4", "rubrics5", "rubrics6"})
        visit[key] = member(previous, key);
    visit["appStatus"] = "CHECKOUT";
    visit["isPaymentDone"] = true;
    const auto paySort = referenceId(member(previous, "paySortId"));
    visit["paySortId"] = paySort ? Json(*paySort) : visit["cabin"];
    return visit;
}

Json repeatDebit(
    const QString& memberId, const QString& today, const QString& timeNumber, double net, const QString& description)
{
    return {{"memberId", str(memberId)}, {"transDate", str(today)}, {"transTime", str(timeNumber)},
        {"transAmount", net}, {"transDescription", str(description)}, {"transType", "Debit"}, {"transSource", "Repeat"},
        {"entryType", "Service"}};
}

Json repeatCredit(const QString& memberId, const QString& today, const QString& timeNumber, double paid,
    const QString& description, const QString& method)
{
    return {{"memberId", str(memberId)}, {"transDate", str(today)}, {"transTime", str(timeNumber)},
        {"transAmount", paid}, {"transDescription", str(u"PAID AMOUNT FOR "_s + description)}, {"transType", "Credit"},
        {"transSource", "Repeat"}, {"entryType", "Service"}, {"transPaymentMethod", str(method)}};
}

} // namespace register_enquiry

namespace {

using controller_utils::global;
using controller_utils::itemsOf;
using controller_utils::text;
using controller_utils::valueText;

// A "y-MM-dd" text of a date field's value, or empty.
QString dayOf(const FormField* field)
{
    if (!field)
        return {};
    const QDateTime day = field->dateValue();
    return day.isValid() ? date_time_handler::serverDateText(day.date()) : QString();
}

} // namespace

RegisterEnquiryController::RegisterEnquiryController()
    : ListController(1)
{
    connect(cabin_, &CabinFilter::chosen, this, &RegisterEnquiryController::filterHelper);
    connect(range_, &DateRangeFilter::picked, this, [this] { filterHelper(QString()); });
}

RegisterEnquiryController::~RegisterEnquiryController()
{
    delete dialogForm_;
}

void RegisterEnquiryController::onInit()
{
    controller_utils::setUpTab(tab(0), register_enquiry::title, rowDecoder(&mivora::member_info::memberInfoFromJson),
        {.model = "MemberInfo", .limit = 20, .message = "Patient Info"});
    common_utils::setMyStorageIfNull("additionalSearchPattern", std::string("memberContact"));
    if (const auto& clinic = global().businessInfo()) {
        medicineChargeDays_ = register_enquiry::chargeDays(*clinic);
        setOutsideIndia(clinic->countryCode != "91");
    }
    ListController::onInit();
}

void RegisterEnquiryController::onReady()
{
    ListController::onReady();
    filterHelper(QString());
}

Json RegisterEnquiryController::pageRequest() const
{
    const auto searched = register_enquiry::searchClause(
        search_->firstSearchText(), search_->searchPattern(), search_->secondSearchText());
    std::optional<Json> dateClause;
    if (!dateTypeFilter_.isEmpty() && dateTypeFilter_ != u"null")
        dateClause = range_->condition("memberEntryDate");
    Json body = Json::object();
    for (const char* key : {"useModel", "useMessage"}) {
        if (tab(0)->query().contains(key))
            body[key] = tab(0)->query().at(key);
    }
    body["useWhere"] = register_enquiry::listWhere(dateClause, searched.clause, cabin_->cabinFilter());
    body["useLimit"] = 20;
    body["usePage"] = tab(0)->usePage();
    return body;
}

QCoro::Task<> RegisterEnquiryController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    if (index != 0)
        co_return;
    const auto searched = register_enquiry::searchClause(
        search_->firstSearchText(), search_->searchPattern(), search_->secondSearchText());
    setTab1SearchText(searched.searchText);
    if (!tab(0)->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
}

void RegisterEnquiryController::filterHelper(const QString& cabinId)
{
    setTab1Title(cabin_->apply(register_enquiry::title, cabinId));
    common_utils::resetThenFetchNewData(this, 0, u"filter"_s); // not awaited
}

void RegisterEnquiryController::chooseDateType(const QString& dateType)
{
    const QString chosen = dateType == u"Date-Range" ? dateType : QString();
    if (chosen != dateTypeFilter_) {
        dateTypeFilter_ = chosen;
        emit dateTypeFilterChanged();
    }
    filterHelper(QString());
}

QVariantList RegisterEnquiryController::dateTypeItems()
{
    return {dropDownItem(QString(), u"All"_s), dropDownItem(u"Date-Range"_s, u"Date-Range"_s)};
}

int RegisterEnquiryController::staffLevelStatus() const
{
    const auto& staff = global().staffInfo();
    return staff ? static_cast<int>(staff->accessLevel.status) : 0;
}

const mivora::MemberInfo* RegisterEnquiryController::memberOf(const QString& id) const
{
    return tab1Data()->recordWithId<mivora::MemberInfo>(id);
}

void RegisterEnquiryController::setOutsideIndia(bool outside)
{
    if (isOutsideIndia_ == outside)
        return;
    isOutsideIndia_ = outside;
    emit isOutsideIndiaChanged();
}

void RegisterEnquiryController::setFileNumberEnabled(bool enabled)
{
    if (isFileNumberEnabled_ == enabled)
        return;
    isFileNumberEnabled_ = enabled;
    emit isFileNumberEnabledChanged();
}

void RegisterEnquiryController::setDropLoading(bool loading)
{
    if (isDropLoading_ == loading)
        return;
    isDropLoading_ = loading;
    emit isDropLoadingChanged();
}

// ---- the registration form ----

QCoro::Task<> RegisterEnquiryController::openForm(int index, QString formMode, QString editReference)
{
    if (index != 0)
        co_return;
    GlobalController& global = ::global();
    setFileNumberEnabled(false);
    common_utils::removeImage(upload_);
    const bool editing = formMode == u"EDIT";
    const mivora::MemberInfo* patient = nullptr;
    if (editing) {
        if (!global.isEditAllowed())
            co_return;
        patient = memberOf(editReference);
        if (!patient)
            co_return;
        setFormEditReference(editReference);
        if (!patient->profileImage.empty() && patient->profileImage != "null") {
            upload_->setFirstImageName(text(patient->profileImage));
            upload_->setFileSelected(true);
        }
        const auto& staff = global.staffInfo();
        const Json& controls = staff ? staff->accessLevel.activityControls.value : Json();
        const auto it = controls.is_object() ? controls.find("edit_file_number") : controls.end();
        setFileNumberEnabled(controls.is_object() && it != controls.end() && *it == Json(true));
    } else if (!global.isAddAllowed()) {
        co_return;
    }
    QPointer<RegisterEnquiryController> self(this);
    register_enquiry::RegistrationOwner owner{upload_, isFileNumberEnabled_, isOutsideIndia_,
        [self](bool enabled) {
            if (self)
                self->setFileNumberEnabled(enabled);
        },
        [self](bool outside) {
            if (self)
                self->setOutsideIndia(outside);
        }};
    FormModel* form = register_enquiry::registrationForm({patient, nullptr}, owner, global);
    registrationForm_ = form;
    const QString title = QString::fromStdString(tab(0)->query().value("useMessage", std::string("Patient Info")));
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, title, editing ? u"EDIT"_s : u"NEW"_s, form, true, 0));
}

bool RegisterEnquiryController::setManualAge(const QString& years)
{
    FormField* dob = registrationForm_ ? registrationForm_->field(u"memberDob"_s) : nullptr;
    return dob && dob->answerPrompt(years);
}

QCoro::Task<> RegisterEnquiryController::saveForm(int form)
{
    if (form == 0)
        co_await saveMember();
}

QCoro::Task<> RegisterEnquiryController::saveMember()
{
    QPointer<RegisterEnquiryController> self(this);
    FormModel* form = common_utils::openForm();
    GlobalController& global = ::global();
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
    const bool created = formEditReference() == u"0" || formEditReference().isEmpty();
    FormRequest request;
    if (created)
        request = {u"custom/saveNewMember"_s, u"POST"_s,
            register_enquiry::newMemberBody(registration.values, upload_->firstImageName())};
    else
        request = {u"common/updateOne"_s, u"PUT"_s,
            register_enquiry::updateMemberBody(registration.values, upload_->firstImageName(), formEditReference())};
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    if (!reply || !self || self->isClosed())
        co_return;
    common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
    const auto& clinic = ::global().businessInfo();
    if (created && clinic && clinic->openWhatsApp) {
        const Json contact = registration.values.value("memberContact", Json());
        const auto address
            = register_enquiry::chatAddress(QString::fromLatin1(build_settings::chatBase), text(clinic->countryCode),
                contact.is_string() ? text(contact.get<std::string>()) : QString(), text(clinic->businessTagline));
        if (address)
            [](QString url) -> QCoro::Task<> {
                try {
                    co_await common_utils::launchInBrowser(std::move(url));
                } catch (const std::exception&) {
                    // a failed launch is not reported
                }
            }(*address); // not awaited
    }
}

// ---- the row ----

QVariantList RegisterEnquiryController::menuItems(int row) const
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    return patient ? register_enquiry::menuFor(text(patient->patientType), staffLevelStatus()) : QVariantList();
}

void RegisterEnquiryController::rowAction(int row, const QString& action)
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    if (patient)
        runAction(text(patient->id), action); // not awaited
}

void RegisterEnquiryController::fileNumberTapped(int row)
{
    if (staffLevelStatus() == 3)
        rowAction(row, u"Direct"_s);
}

void RegisterEnquiryController::callPatient(int row)
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    const auto digits = patient ? register_enquiry::digitsOf(text(patient->memberContact)) : std::nullopt;
    if (digits)
        common_utils::makePhoneCall(*digits);
}

void RegisterEnquiryController::openProfile(int row)
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    if (patient)
        Navigator::instance().push(u"/member-profile"_s, QVariant::fromValue(*patient));
}

int RegisterEnquiryController::ageYears(int row) const
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    if (!patient || !patient->memberDob.date().isValid())
        return 0;
    const QDate birth = patient->memberDob.date();
    const QDate today = date_time_handler::now().date();
    int years = today.year() - birth.year();
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day()))
        --years;
    return std::max(0, years);
}

QCoro::Task<> RegisterEnquiryController::runAction(QString patientId, QString action)
{
    QPointer<RegisterEnquiryController> self(this);
    const QString today = date_time_handler::myTodayDate();
    if (action == u"Edit") {
        prepareInputForm(u"EDIT"_s, patientId);
        co_return;
    }
    Json check;
    if (action == u"CheckIn")
        check = register_enquiry::checkInCheck(patientId, today);
    else if (action == u"FutureApp")
        check = register_enquiry::futureCheck(patientId, today);
    else if (action == u"CaseApp")
        check = register_enquiry::caseCheck(patientId, today);
    else if (action == u"tOpd" || action == u"Direct")
        check = register_enquiry::directCheck(patientId, today);
    else if (action == u"Repeat")
        check = register_enquiry::repeatCheck(patientId);
    else
        co_return;
    if (action == u"CheckIn" && isRowBusy(patientId))
        co_return; // a check-in of this patient is on its way
    std::optional<BusyRow> checking;
    if (action == u"CheckIn")
        checking.emplace(this, patientId);
    const std::optional<Json> found = co_await dynamic_utils::fetchAppData(std::move(check));
    checking.reset();
    // A failed check stops the action: its banner has been shown and nothing is booked twice.
    if (!found || !self || self->isClosed())
        co_return;
    const bool exists = found->is_object() && !found->empty();
    const mivora::MemberInfo* patient = self->memberOf(patientId);
    if (!patient)
        co_return;
    const mivora::MemberInfo chosen = *patient;

    if (action == u"CheckIn") {
        if (exists) {
            common_widgets::myMaterialBanner(u"Already in OPD"_s, u"error");
            co_return;
        }
        const bool confirmed = co_await DialogService::instance().confirm(
            u"Are you sure?"_s, u"Proceed for "_s + text(chosen.memberName), u"Check-In"_s);
        if (!confirmed || !self || self->isClosed() || self->isRowBusy(patientId))
            co_return;
        const BusyRow busy(self, patientId);
        std::function<void()> refresh = [self] {
            if (self && !self->isClosed())
                common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s);
        };
        co_await dynamic_utils::saveAppData(
            chosen, today, u"CHECKIN"_s, date_time_handler::now().toString(u"HH:mm"_s), std::move(refresh));
    } else if (action == u"FutureApp" || action == u"CaseApp") {
        QDate offered = date_time_handler::now().date();
        QString verb = u"Give"_s;
        if (exists) {
            const QDate booked = QDate::fromString(
                QString::fromStdString(found->value("appointDate", std::string())).left(10), Qt::ISODate);
            if (booked.isValid())
                offered = booked;
            verb = u"Update"_s;
        }
        if (self && !self->isClosed())
            self->openDialog(action, patientId, offered, verb);
    } else if (action == u"tOpd" || action == u"Direct") {
        if (exists) {
            common_widgets::myMaterialBanner(u"Already in OPD"_s, u"error");
            co_return;
        }
        Navigator::instance().push(u"/prescription"_s,
            QVariantMap{{u"useProfileId"_s, patientId}, {u"entryType"_s, action == u"tOpd" ? u"TOPD"_s : u"Direct"_s},
                {u"appointId"_s, QString()}});
    } else if (action == u"Repeat") {
        if (!exists) {
            common_widgets::myMaterialBanner(u"No Previous Prescription"_s, u"error");
            co_return;
        }
        self->selectedMember_ = chosen;
        co_await self->repeatMedicine();
    }
}

void RegisterEnquiryController::openDialog(
    const QString& kind, const QString& patientId, const QDate& offered, const QString& verb)
{
    delete dialogForm_;
    auto* form = new FormModel(this);
    const QDate today = date_time_handler::now().date();
    const bool caseApp = kind == u"CaseApp";
    form->add(caseApp ? u"caseAppointDate"_s : u"appointDate"_s, FormField::Kind::Date, u"Appointment Date"_s)
        .dateLimits(today, QDate(2100, 12, 31))
        .initial(date_time_handler::serverDateText(std::max(offered, today)))
        .rules({form_validators::required()});
    if (caseApp) {
        const mivora::BusinessInfo clinic = global().businessInfo().value_or(mivora::BusinessInfo{});
        form->add(u"caseAdvanceAmt"_s, FormField::Kind::Number, u"Advance Amount"_s)
            .rules({form_validators::required(), form_validators::numeric(),
                form_validators::custom([](const QVariant& value) -> std::optional<QString> {
                    if (common_utils::getDoubleParsed(value.toString()) < 0)
                        return form_validators::invalidNumberText;
                    return std::nullopt;
                })});
        form->add(u"casePaymentMethod"_s, FormField::Kind::DropDown, u"Payment Method"_s)
            .choices(itemsOf(global().paymentMethodItems()))
            .initial(clinic.defaultPaymentMethod.empty() ? QVariant() : QVariant(text(clinic.defaultPaymentMethod)))
            .rules({form_validators::required()});
        FormField& chronic
            = form->add(u"caseMakeChronic"_s, FormField::Kind::DropDown, u"Make Chronic"_s)
                  .choices(register_enquiry::chronicOptions(clinic, QString::fromLatin1(build_settings::panelClinicId)))
                  .initial(clinic.useChronicSeries ? u"BASIC CHRONIC"_s : u"NO"_s);
        chronic.setEnabled(clinic.useChronicSeries);
    }
    global().setInnerFormKey(form);
    dialogForm_ = form;
    dialogKind_ = kind;
    dialogPatient_ = patientId;
    dialogAction_ = verb + (caseApp ? u" Case Appointment"_s : u" Appointment"_s);
    emit dialogChanged();
}

void RegisterEnquiryController::closeDialog()
{
    if (dialogKind_.isEmpty())
        return;
    dialogKind_.clear();
    dialogAction_.clear();
    emit dialogChanged();
}

void RegisterEnquiryController::confirmDialog()
{
    saveDialog(); // not awaited
}

QCoro::Task<bool> RegisterEnquiryController::saveDialog()
{
    QPointer<RegisterEnquiryController> self(this);
    QPointer<FormModel> form = dialogForm_;
    if (dialogKind_.isEmpty() || !form || !form->validate())
        co_return false;
    const mivora::MemberInfo* found = memberOf(dialogPatient_);
    if (!found)
        co_return false;
    const mivora::MemberInfo patient = *found;
    std::function<void()> refresh = [self] {
        if (self && !self->isClosed())
            common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s);
    };
    if (dialogKind_ == u"FutureApp") {
        const QString day = dayOf(form->field(u"appointDate"_s));
        co_await dynamic_utils::saveAppData(
            patient, day, u"PENDING"_s, date_time_handler::now().toString(u"HH:mm"_s), std::move(refresh));
        if (self)
            self->closeDialog();
        co_return true;
    }
    // The case appointment: the day's calendar entry gives its start and limit.
    const QString day = dayOf(form->field(u"caseAppointDate"_s));
    const auto& calendar = global().clinicCalendar();
    const std::string wanted = day.toStdString();
    const auto entry = std::find_if(
        calendar.begin(), calendar.end(), [&](const mivora::ClinicCalendar& e) { return e.entryDate == wanted; });
    if (entry == calendar.end()) {
        common_widgets::myMaterialBanner(u"No Calendar Record Found"_s, u"error");
        co_return false;
    }
    if (entry->entryStatus == "OFF") {
        common_widgets::myMaterialBanner(u"Selected Date is a HOLIDAY"_s, u"error");
        co_return false;
    }
    const mivora::BusinessInfo clinic = global().businessInfo().value_or(mivora::BusinessInfo{});
    const bool half = entry->entryStatus == "HALF";
    QString chronic = valueText(form, u"caseMakeChronic"_s);
    if (chronic == u"BASIC PANEL")
        chronic = u"BASIC CHRONIC"_s;
    const Json body = {{"skipMiddleWare", true}, {"paySortId", patient.cabin}, {"memberId", patient.id},
        {"patientCategory", patient.patientCategory.id}, {"patientCategoryName", patient.patientCategory.categoryName},
        {"useDayLimit", half ? clinic.caseAppHalfDayLimit : clinic.caseAppFullDayLimit},
        {"patientCabin", patient.cabin}, {"transDate", date_time_handler::myTodayDate().toStdString()},
        {"transTime", date_time_handler::myTodayNowTimeNumber().toStdString()}, {"appointDate", wanted},
        {"appointTime", half ? patient.patientCategory.halfDayStart : patient.patientCategory.fullDayStart},
        {"caseAdvanceAmt", valueText(form, u"caseAdvanceAmt"_s).toStdString()},
        {"casePaymentMethod", valueText(form, u"casePaymentMethod"_s).toStdString()},
        {"caseMakeChronic", chronic.toStdString()}};
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(u"custom/giveCaseApp"_s, u"POST"_s, body, true);
    } catch (const std::exception&) {
        co_return false; // the dialog stays open; the client has shown its banner
    }
    if (!self)
        co_return false;
    self->closeDialog();
    common_widgets::myMaterialBanner(reply);
    refresh();
    co_return true;
}

// ---- the repeat ----

QCoro::Task<> RegisterEnquiryController::repeatMedicine()
{
    QPointer<RegisterEnquiryController> self(this);
    if (!selectedMember_ || !global().isAddAllowed())
        co_return;
    const mivora::MemberInfo patient = *selectedMember_;
    // The previous visits are the form's choices: they are in before it opens.
    co_await fetchDropData();
    if (!self || self->isClosed())
        co_return;
    self->openRepeatForm(patient);
    self->oldBalance_ = 0;
    Json balanceBody = Json::object();
    balanceBody["memberId"] = patient.id;
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(
            u"custom/getPatientBalance"_s, u"POST"_s, std::move(balanceBody), true);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || self->isClosed())
        co_return;
    if (const auto balance = register_enquiry::balanceOf(reply)) {
        self->oldBalance_ = *balance;
        self->initCalculation();
    }
}

void RegisterEnquiryController::openRepeatForm(const mivora::MemberInfo& patient)
{
    QPointer<RegisterEnquiryController> self(this);
    const mivora::BusinessInfo clinic = global().businessInfo().value_or(mivora::BusinessInfo{});
    const int n = medicineChargeDays_;

    auto* form = new FormModel;
    auto calculate = [self](FormField&) {
        if (self)
            self->initCalculation();
    };
    form->add(u"repeatCard"_s, FormField::Kind::Heading,
        text(patient.memberName) + u' ' + text(patient.memberFavourOf) + u' ' + text(patient.memberFavourName)
            + u" | "_s + text(patient.regNo));
    form->add(u"repeatPrescription"_s, FormField::Kind::DropDown, u"Previous Prescription"_s)
        .choices(previousVisitItems_)
        .rules({form_validators::required()})
        .onChange([self](FormField&) {
            if (self)
                self->initCalculation(false, true);
        });
    FormField& cost = form->add(u"costPerDay"_s, FormField::Kind::Number, register_enquiry::costLabel(n))
                          .hintText(u"-"_s)
                          .initial(common_utils::realText(register_enquiry::dayPriceFor(clinic, patient)))
                          .rules(payment_bill::moneyRules())
                          .onChange(calculate)
                          .inPart(2);
    cost.setEnabled(clinic.editCostPerDay);
    form->add(u"medicineDays"_s, FormField::Kind::Number, register_enquiry::medicineDaysLabel(n))
        .hintText(u"-"_s)
        .rules({form_validators::required(), form_validators::numeric(),
            form_validators::custom(
                [n](const QVariant& value) { return register_enquiry::medicineDaysFailure(value.toString(), n); })})
        .onChange(calculate)
        .inPart(2);
    form->add(u"medicineTotal"_s, FormField::Kind::Number, medicineTotalLabel_)
        .hintText(u"-"_s)
        .disabled()
        .rules({form_validators::required(), form_validators::numeric()})
        .inPart(2);
    form->add(u"additionalCharges"_s, FormField::Kind::Number, u"Additional Charges"_s)
        .hintText(u"-"_s)
        .initial(u"0"_s)
        .rules(payment_bill::moneyRules())
        .onChange(calculate)
        .inPart(2);
    // The remarks are part of the ledger's description: they recalculate too.
    form->add(u"additionalRemarks"_s, FormField::Kind::Text, u"Additional Charges Remarks"_s)
        .hintText(u"-"_s)
        .onChange(calculate)
        .inPart(2);
    form->add(u"oldBalance"_s, FormField::Kind::Number, u"Previous Balance"_s)
        .hintText(u"-"_s)
        .disabled()
        .rules({form_validators::required(), form_validators::numeric()})
        .inPart(2);
    form->add(u"paidAmount"_s, FormField::Kind::Number, u"Paid Amount"_s)
        .hintText(u"-"_s)
        .rules(payment_bill::moneyRules())
        .onChange(calculate)
        .endAction(u"Pay Full Amount"_s,
            [self](FormField&) {
                if (self)
                    self->initCalculation(true);
            })
        .inPart(2);
    form->add(u"paymentMethod"_s, FormField::Kind::DropDown, u"Payment Method"_s)
        .choices(itemsOf(global().paymentMethodItems()))
        .initial(clinic.defaultPaymentMethod.empty() ? QVariant() : QVariant(text(clinic.defaultPaymentMethod)))
        .onChange(calculate)
        .inPart(2);
    form->add(u"currentBalance"_s, FormField::Kind::Number, u"Current Balance"_s)
        .hintText(u"-"_s)
        .disabled()
        .rules({form_validators::required(), form_validators::numeric()})
        .inPart(2);
    repeatForm_ = form;
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        u"Repeat Medicine"_s, u"NEW"_s, form,
        [self] {
            if (self)
                self->saveRepeatMedicine(); // not awaited
        },
        [] {}, false));
}

QCoro::Task<> RegisterEnquiryController::fetchDropData()
{
    QPointer<RegisterEnquiryController> self(this);
    previousVisits_.clear();
    previousVisitItems_.clear();
    setDropLoading(true);
    Json body = register_enquiry::previousVisitsBody(selectedMember_ ? text(selectedMember_->id) : QString());
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(u"common/getAll"_s, u"POST"_s, std::move(body), true);
    } catch (const std::exception&) {
        if (self)
            self->setDropLoading(false);
        co_return;
    }
    if (!self)
        co_return;
    self->previousVisitItems_ = register_enquiry::readPreviousVisits(reply, self->previousVisits_);
    self->setDropLoading(false);
}

void RegisterEnquiryController::initCalculation(bool autoFillAmount, bool autoFillDays)
{
    FormModel* form = repeatForm_;
    if (!form || !selectedMember_)
        return;
    const std::string chosen = valueText(form, u"repeatPrescription"_s).toStdString();
    const auto found = std::find_if(previousVisits_.begin(), previousVisits_.end(),
        [&](const Json& visit) { return visit.value("_id", std::string()) == chosen; });
    selectedVisit_ = found != previousVisits_.end() ? std::optional<Json>(*found) : std::nullopt;
    if (autoFillDays && selectedVisit_) {
        const Json days = selectedVisit_->value("vialDays", Json());
        if (FormField* field = form->field(u"medicineDays"_s))
            field->setValue(QString::number(days.is_number() ? static_cast<qlonglong>(days.get<double>()) : 0));
    }
    bool whole = false;
    const int days = valueText(form, u"medicineDays"_s).trimmed().toInt(&whole);
    medicineDays_ = whole && days >= 0 ? days : 0;
    register_enquiry::RepeatInput input;
    input.cost = common_utils::getDoubleParsed(valueText(form, u"costPerDay"_s));
    input.days = medicineDays_;
    input.multiple = medicineChargeDays_;
    input.discountPercent = selectedMember_->discount;
    input.extra = common_utils::getDoubleParsed(valueText(form, u"additionalCharges"_s));
    input.remarks = valueText(form, u"additionalRemarks"_s);
    input.oldBalance = oldBalance_;
    input.paid = common_utils::getDoubleParsed(valueText(form, u"paidAmount"_s));
    auto figures = register_enquiry::repeatFigures(input);
    if (autoFillAmount) {
        input.paid = register_enquiry::amountDue(figures, input.oldBalance);
        figures = register_enquiry::repeatFigures(input);
        if (FormField* paid = form->field(u"paidAmount"_s))
            paid->setValue(common_utils::realText(input.paid));
    }
    netAmount_ = figures.net;
    transDescription_ = figures.description;
    medicineTotalLabel_ = figures.totalLabel;
    if (FormField* field = form->field(u"medicineTotal"_s)) {
        field->setValue(common_utils::realText(figures.total));
        field->setLabel(medicineTotalLabel_);
    }
    if (FormField* field = form->field(u"oldBalance"_s))
        field->setValue(common_utils::realText(oldBalance_));
    if (FormField* field = form->field(u"currentBalance"_s))
        field->setValue(common_utils::realText(figures.current));
    emit figuresChanged();
}

QCoro::Task<bool> RegisterEnquiryController::saveRepeatMedicine()
{
    QPointer<RegisterEnquiryController> self(this);
    QPointer<FormModel> form = repeatForm_;
    if (!form || !form->validate() || !selectedMember_)
        co_return false;
    // The figures and the description as the form holds them now, whichever field changed last.
    initCalculation();
    if (!selectedVisit_)
        co_return false;
    const double paid = common_utils::getDoubleParsed(valueText(form, u"paidAmount"_s));
    const QString method = valueText(form, u"paymentMethod"_s);
    if (paid > 0 && method.isEmpty()) {
        common_widgets::myMaterialBanner(u"Payment Method Required"_s, u"error");
        co_return false;
    }
    if (netAmount_ < 0) {
        common_widgets::myMaterialBanner(form_validators::invalidNumberText, u"error");
        co_return false;
    }
    const QString today = date_time_handler::myTodayDate();
    const QString now = date_time_handler::now().toString(u"HH:mm"_s);
    const QString timeNumber = date_time_handler::myTodayNowTimeNumber();
    const QString memberId = text(selectedMember_->id);
    Json body = {{"skipMiddleWare", true},
        {"repeatApp", register_enquiry::repeatVisit(*selectedMember_, *selectedVisit_, medicineDays_, today, now)},
        {"debitData", register_enquiry::repeatDebit(memberId, today, timeNumber, netAmount_, transDescription_)}};
    if (paid > 0)
        body["creditData1"]
            = register_enquiry::repeatCredit(memberId, today, timeNumber, paid, transDescription_, method);
    const quint64 page = form->pageId() != 0 ? form->pageId() : common_utils::openFormPageId();
    FormRequest request{u"custom/repeatPrescription"_s, u"POST"_s, std::move(body)};
    const auto reply = co_await common_utils::sendFormRequest(page, std::move(request));
    co_return reply.has_value();
}
