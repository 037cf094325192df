/*
 * Runs the start-up loads and keeps their results as records and list models that pages share. The
 * init hook fills the fixed lists and starts a chain of requests: the staff record, the clinic
 * record with the version check, then one combined request for the lookup lists. A stage's loading
 * flag stays true when it fails, and the banner it raises restarts the whole chain. The coroutines
 * look at a guard pointer after their waits, since the controller may be gone by then.
 * Connectivity events arrive separately and drive the network banners.
 */
#include "global_controller.h"

#include "app_environment.h"
#include "app_pages.h"
#include "basic_api_provider.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "medicine_info.h"
#include "patient_category.h"
#include "search_helpers.h"
#include "session_utils.h"
#include "shared_operations.h"

#include <QCoro/QCoroFuture>

using mivora::Json;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString connectivityChannel = QStringLiteral("mivora/connectivity");
const QString audioChannel = QStringLiteral("mivora/audio_player");

QStringList asList(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out << QString::fromUtf8(text);
    return out;
}

// Each text serves as both value and label, so what a page stores is exactly what the user picked,
// "S/O" for example.
void fillSame(VariantListModel* model, const QStringList& texts)
{
    QList<QVariantMap> rows;
    for (const QString& text : texts)
        rows << dropDownItem(text, text);
    model->setRows(std::move(rows));
}

using controller_utils::text;

// A retry banner of a load that has since succeeded goes, wherever it is in the queue.
void dismissRetryBanner(const char16_t* text)
{
    BannerService::instance().withdraw(BannerService::Kind::Retry, QString::fromUtf16(text));
}

} // namespace

// The models are created here, empty and with their roles fixed, so a page can bind to them before
// any load has finished. Later loads replace the rows and leave the model objects in place.
GlobalController::GlobalController()
    : notices_(makeList({QStringLiteral("message")})),
      paymentMethodItems_(makeList(dropDownRoles())),
      patientCategoryItems_(makeList(dropDownRoles())),
      doctorFilterItems_(makeList(dropDownRoles())),
      doctorItems_(makeList(dropDownRoles())),
      cabinMedicineOptions_(makeList(searchRoles())),
      cabinPosologyOptions_(makeList(searchRoles())),
      cabinPosologyItems_(makeList(dropDownRoles())),
      sachitPosologyItems_(makeList(dropDownRoles())),
      vialRepetitionItems_(makeList(dropDownRoles())),
      stateItems_(makeList(dropDownRoles())),
      relationItems_(makeList(dropDownRoles())),
      registrationTypeItems_(makeList(dropDownRoles())),
      patientTypeItems_(makeList(dropDownRoles())),
      bloodGroupItems_(makeList(dropDownRoles())),
      maritalItems_(makeList(dropDownRoles())),
      languageItems_(makeList(dropDownRoles())),
      dayTypeOptions_(makeList(dropDownRoles())),
      medicineValueTypeItems_(makeList(dropDownRoles())),
      accountTypeItems_(makeList(dropDownRoles()))
{
}

GlobalController::~GlobalController() = default;

VariantListModel* GlobalController::makeList(QStringList roles)
{
    // The controller is the parent and so deletes the model; the ownership call below keeps the
    // QML engine from collecting it once it has been handed to QML.
    auto* model = new VariantListModel(std::move(roles), this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

QStringList GlobalController::searchRoles()
{
    return {QStringLiteral("id"), QStringLiteral("searchValue"), QStringLiteral("mainValue"), QStringLiteral("subText")};
}

// The lists that fillFixedLists fills from constants; they need no request.
std::vector<VariantListModel*> GlobalController::fixedLists() const
{
    return {stateItems_,   relationItems_, registrationTypeItems_, patientTypeItems_,      bloodGroupItems_,
            maritalItems_, languageItems_, dayTypeOptions_,        medicineValueTypeItems_, accountTypeItems_};
}

// The lists whose rows depend on server replies, the notices among them.
std::vector<VariantListModel*> GlobalController::lookupLists() const
{
    return {paymentMethodItems_,   patientCategoryItems_, doctorFilterItems_,  doctorItems_,
            cabinMedicineOptions_, cabinPosologyOptions_, cabinPosologyItems_, sachitPosologyItems_,
            vialRepetitionItems_,  notices_};
}

void GlobalController::fillFixedLists()
{
    fillSame(stateItems_,
             asList({"Andaman and Nicobar Islands", "Andhra Pradesh", "Arunachal Pradesh", "Assam", "Bihar",
                     "Chandigarh", "Chhattisgarh", "Dadra and Nagar Haveli", "Daman and Diu", "Delhi", "Goa",
                     "Gujarat", "Haryana", "Himachal Pradesh", "Jammu", "Jharkhand", "Karnataka", "Kashmir", "Kerala",
                     "Ladakh", "Lakshadweep", "Madhya Pradesh", "Maharashtra", "Manipur", "Meghalaya", "Mizoram",
                     "Nagaland", "Odisha", "Puducherry", "Punjab", "Rajasthan", "Sikkim", "Tamil Nadu", "Telangana",
                     "Tripura", "Uttarakhand", "Uttar Pradesh", "West Bengal"}));
    fillSame(relationItems_, asList({"S/O", "D/O", "W/O"}));
    fillSame(registrationTypeItems_, asList({"NEW", "OLD"}));
    fillSame(patientTypeItems_, asList({"ACUTE", "BASIC CHRONIC", "ADVANCE CHRONIC", "NRI"}));
    fillSame(bloodGroupItems_, asList({"NOT KNOWN", "A+", "A-", "B+", "B-", "O+", "O-", "AB+", "AB-"}));
    fillSame(maritalItems_, asList({"NOT KNOWN", "SINGLE", "MARRIED", "WIDOWED", "DIVORCED", "SEPARATED"}));
    fillSame(languageItems_, asList({"HINDI", "PUNJABI", "ENGLISH"}));
    // Value and label differ here: the stored value is "HALF" while the user reads "HALF DAY".
    dayTypeOptions_->setRows({dropDownItem(QStringLiteral("FULL"), QStringLiteral("FULL DAY")),
                              dropDownItem(QStringLiteral("HALF"), QStringLiteral("HALF DAY")),
                              dropDownItem(QStringLiteral("OFF"), QStringLiteral("OFF DAY"))});
    // fillMedicineValues compares a record's valueType with these same four texts, so a change to
    // one has to be made in both places.
    fillSame(medicineValueTypeItems_, asList({"CABIN MEDICINE", "CABIN POSOLOGY", "SACHIT POSOLOGY", "VIAL REPETITION"}));
    fillSame(accountTypeItems_, asList({"Saving", "Current"}));
}

void GlobalController::onInit()
{
    // Filled before the loads start, so these lists have their rows even when no request succeeds.
    fillFixedLists();
    startInitData();
    Controller::onInit();
}

void GlobalController::onReady()
{
    Controller::onReady();
    // The connectivity subscription starts five seconds after the ready hook, so no network banner
    // of its making shows before that.
    watchTimer_ = mivora::TimerSource::current().singleShot(5s, this, [this] { watchConnectivity(); });
}

void GlobalController::onClose()
{
    // Ends the event subscription and drops the waiting offline checks before the base class
    // closes the controller.
    connectivitySubscription_.cancel();
    offlineTimers_.clear();
    Controller::onClose();
}

void GlobalController::startInitData()
{
    // Starts the load without waiting for it. The controller is passed as a parameter because
    // parameters are copied into the coroutine's frame, while a capture would sit in the temporary
    // lambda, which is gone after the first suspension.
    [](GlobalController* self) -> QCoro::Task<> { co_await self->fetchInitData(); }(this);
}

// The loading flags share one change signal, so a listener has to read the flags again to learn
// which one moved. Setting the value a flag already has emits nothing.
void GlobalController::setLoading(bool* flag, bool value)
{
    if (*flag == value)
        return;
    *flag = value;
    emit loadingChanged();
}

QCoro::Task<> GlobalController::fetchInitData()
{
    QPointer<GlobalController> self(this);
    // The init and records flags go up together, while the user flag starts lowered: fetchUserData
    // raises it, and only for a signed-in user.
    setLoading(&isInitLoading_, true);
    setLoading(&isRecordsLoading_, true);
    setLoading(&isUserLoading_, false);
    bool ok = true;
    if (common_utils::isLoggedIn()) {
        co_await fetchUserData();
        if (!self)
            co_return;
        if (!common_utils::isLoggedIn()) {
            // The sign-in was refused and has ended: the sign-in road takes over, nothing is left to load.
            setLoading(&isRecordsLoading_, false);
            setLoading(&isInitLoading_, false);
            co_return;
        }
        // fetchUserData catches its own failures, so a lowered flag is the sign that it succeeded.
        // The chain goes on to the clinic record in either case.
        if (!isUserLoading_)
            dismissRetryBanner(u"Data Loading Error2!");
        co_await fetchBackgroundRecords();
        if (!self)
            co_return;
        if (!isRecordsLoading_)
            dismissRetryBanner(u"Data Loading Error4!");
        // Lowered once the staff and clinic stages have ended, whether they succeeded or not. The
        // lookup lists load after this point and report through the records flag alone.
        setLoading(&isInitLoading_, false);
        // The lookup lists are requested only when the menu could be prepared; otherwise the first
        // error banner is raised at the end.
        ok = ControllerRegistry::instance().find<DashboardController>().prepareMenu();
        if (ok) {
            co_await fetchRecords();
            if (self && !isRecordsLoading_)
                dismissRetryBanner(u"Data Loading Error3!");
        }
    } else {
        try {
            co_await checkMyVersion();
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Here ok stands for the menu step when signed in and for the version check when signed out.
    // If only fetchRecords fails, ok is still true: the third error banner stays and the first one
    // is withdrawn.
    if (ok && self)
        dismissRetryBanner(u"Data Loading Error1!");
    if (!ok && self)
        self->raiseRetryBanner(u"Data Loading Error1!"_s);
}

QCoro::Task<> GlobalController::fetchUserData()
{
    QPointer<GlobalController> self(this);
    // Stays raised on every failure below, which is how fetchInitData tells failure from success.
    setLoading(&isUserLoading_, true);
    try {
        // The token supplies the id of the staff record to ask for. Decoding sits inside the try,
        // so an exception from it ends in the retry banner as a failed request does.
        const QVariantMap payload = common_utils::decodeToken();
        Json body = {{"useModel", "AdminStaff"},
                     {"useWhere", {{"_id", payload.value(QStringLiteral("_id")).toString().toStdString()}}}};
        const Json reply = co_await BasicApiProvider::jsonApi(QStringLiteral("common/getOne"),
                                                               QStringLiteral("POST"), body, true);
        if (!self)
            co_return;
        // The record is stored and announced before the flag goes down, so a page that waits for
        // the flag finds the record in place.
        staffInfo_ = api_utils::apiSingleJsonHelper(mivora::single_staff_info::singleStaffInfoFromJson, reply);
        emit staffInfoChanged();
        setLoading(&isUserLoading_, false);
    } catch (const std::exception&) {
        // A refused sign-in has ended the session: nothing is left to retry.
        if (self && common_utils::isLoggedIn())
            self->raiseRetryBanner(u"Data Loading Error2!"_s);
    }
}

QCoro::Task<> GlobalController::fetchBackgroundRecords()
{
    QPointer<GlobalController> self(this);
    // This flag is raised again by fetchRecords; between the two stages it tells whether the
    // clinic record and the version check went through.
    setLoading(&isRecordsLoading_, true);
    try {
        const Json body = {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}, {"useMessage", "Business Info"}};
        const Json reply = co_await BasicApiProvider::jsonApi(QStringLiteral("common/getOne"),
                                                               QStringLiteral("POST"), body, true);
        if (!self)
            co_return;
        businessInfo_ = api_utils::apiSingleJsonHelper(mivora::business_info::businessInfoFromJson, reply);
        emit businessInfoChanged();
        // Has to follow the assignment of businessInfo_, which the release note decision reads. An
        // exception from the version check lands in the catch below, so the flag stays raised and
        // the clinic stage counts as failed although its record is already stored.
        co_await checkMyVersion();
        if (!self)
            co_return;
        setLoading(&isRecordsLoading_, false);
    } catch (const std::exception&) {
        // A refused sign-in has ended the session: nothing is left to retry.
        if (self && common_utils::isLoggedIn())
            self->raiseRetryBanner(u"Data Loading Error4!"_s);
    }
}

namespace {

// One list of the start-up lookups: its query in the combined request, and the member that rebuilds the
// controller's lists from its decoded records.
template <class R> struct LookupStep {
    Json query;
    void (GlobalController::*fill)(std::vector<R>&&);
};

Json activeSorted(const char* model, const char* sortKey)
{
    return {{"useModel", model}, {"useWhere", {{"status", 1}}}, {"useSort", sortKey}};
}

// Writes the queries in the order of the steps. That order is the only link between a query and
// its result: the third query asks for staff, so results[2] goes to fillDoctors. Adding a lookup
// therefore means adding one step, and nothing else has to be numbered.
template <class... R> Json lookupBody(const std::tuple<LookupStep<R>...>& steps)
{
    return {{"useData", std::apply([](const auto&... step) { return Json::array({step.query...}); }, steps)}};
}

// The records of one result of the combined reply ({"data": {"docs": [...]}}).
template <class R> std::vector<R> decodeRows(const Json& result)
{
    return api_utils::apiJsonHelper([](std::string_view text) { return mivora::decodeList<R>(text); }, result);
}

// Decodes every result before any list changes, then rebuilds each list in one step, in the order of the steps.
template <class... R>
void applyLookups(GlobalController& target, const Json& results, const std::tuple<LookupStep<R>...>& steps)
{
    // With five steps the reply must hold exactly five results. A shorter or longer array would
    // pair results with the wrong steps, so it is refused before any list is touched.
    if (!results.is_array() || results.size() != sizeof...(R))
        throw mivora::DecodeError("getMultipleAll", "data", "expected one result per lookup");
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        // The whole tuple is built first, so a result that fails to decode throws while the lists
        // still show their former rows, instead of leaving a mix of old and new ones. The comma
        // fold then runs the fill members from first to last, each taking over its own vector.
        std::tuple<std::vector<R>...> rows{decodeRows<R>(results[I])...};
        ((target.*(std::get<I>(steps).fill))(std::move(std::get<I>(rows))), ...);
    }
    (std::index_sequence_for<R...>{});
}

// Drop-down items of records: value "_id", label the given text member.
template <class R> QList<QVariantMap> dropDownItems(const std::vector<R>& rows, mivora::Text R::*label)
{
    // The label is a pointer to a member, which lets one function serve methodName, categoryName
    // and staffName. The rows keep the order of the records.
    QList<QVariantMap> items;
    for (const R& row : rows)
        items << dropDownItem(text(row.id), text(row.*label));
    return items;
}

} // namespace

QCoro::Task<> GlobalController::fetchRecords()
{
    QPointer<GlobalController> self(this);
    setLoading(&isRecordsLoading_, true);
    try {
        const std::string today = date_time_handler::myTodayDate().toStdString();
        // The steps live in the coroutine's frame across the wait, because they are needed twice:
        // to write the request and, once the reply is there, to decode and distribute it. The
        // calendar step asks for entries from today on, at most 300. That limit has to stay at 200
        // or more, since fillCalendar takes fewer than 200 entries as a sign that the calendar is
        // running out.
        const auto steps = std::tuple{
            LookupStep<mivora::PaymentMethods>{
                activeSorted("PaymentMethod", "methodName"), &GlobalController::fillPaymentMethods},
            LookupStep<mivora::PatientCategory>{
                activeSorted("PatientCategory", "categoryName"), &GlobalController::fillPatientCategories},
            LookupStep<mivora::StaffInfo>{activeSorted("AdminStaff", "staffName"), &GlobalController::fillDoctors},
            LookupStep<mivora::ClinicCalendar>{
                {{"useModel", "ClinicCalendar"},
                    {"useWhere", {{"$and", Json::array({{{"entryDate", {{"$gte", today}}}}, {{"status", 1}}})}}},
                    {"useSort", "entryDate"}, {"useLimit", 300}},
                &GlobalController::fillCalendar},
            LookupStep<mivora::MedicineInfo>{
                activeSorted("MedicineInfo", "valueName"), &GlobalController::fillMedicineValues},
        };
        const Json reply
            = co_await BasicApiProvider::jsonApi(u"common/getMultipleAll"_s, u"POST"_s, lookupBody(steps), true);
        if (!self)
            co_return;
        // A reply without "data" makes at throw, so it ends in the retry banner like a failed
        // request.
        applyLookups(*this, reply.at("data"), steps);
        setLoading(&isRecordsLoading_, false);
    } catch (const std::exception&) {
        // When the session has ended meanwhile, there is no banner, as a retry could not load
        // these lists.
        if (self && common_utils::isLoggedIn())
            raiseRetryBanner(u"Data Loading Error3!"_s);
    }
}

void GlobalController::fillPaymentMethods(std::vector<mivora::PaymentMethods>&& rows)
{
    // The full records are kept beside the drop-down. The items are built from the member, because
    // rows has been moved from by then.
    paymentMethods_ = std::move(rows);
    paymentMethodItems_->setRows(dropDownItems(paymentMethods_, &mivora::PaymentMethods::methodName));
}

void GlobalController::fillPatientCategories(std::vector<mivora::PatientCategory>&& rows)
{
    // Only id and name survive here; the records themselves are dropped when the function returns.
    patientCategoryItems_->setRows(dropDownItems(rows, &mivora::PatientCategory::categoryName));
}

void GlobalController::fillDoctors(std::vector<mivora::StaffInfo>&& rows)
{
    // Doctors are the staff of the cabin level (3); the filter list starts with "All".
    doctorList_.clear();
    // Matching members are moved into doctorList_ and the others are dropped. The list was cleared
    // just before, so a retry does not add the same doctors twice.
    for (auto& member : rows) {
        if (member.accessLevel.status == 3)
            doctorList_.push_back(std::move(member));
    }
    QList<QVariantMap> doctors = dropDownItems(doctorList_, &mivora::StaffInfo::staffName);
    // Built before doctors is moved into the second model. Two doctors give three filter rows, the
    // first being "All" with an empty value, and two rows in doctorItems_.
    doctorFilterItems_->setRows(QList<QVariantMap>{dropDownItem(QString(), QStringLiteral("All"))} + doctors);
    doctorItems_->setRows(std::move(doctors));
}

void GlobalController::fillCalendar(std::vector<mivora::ClinicCalendar>&& rows)
{
    clinicCalendar_ = std::move(rows);
    // The request starts at today, so the count is the number of entries still ahead: 199 add the
    // notice, 200 do not.
    if (clinicCalendar_.size() < 200)
        notices_->append({{QStringLiteral("message"), QStringLiteral("Holiday Calendar Update is Required")}});
}

// Sorts one mixed result into five lists in a single pass. The records of a type keep their order,
// and a record of any other type is left out.
void GlobalController::fillMedicineValues(std::vector<mivora::MedicineInfo>&& rows)
{
    QList<QVariantMap> medicineOptions, posologyOptions, posologyItems, sachitItems, vialItems;
    for (const auto& value : rows) {
        const QString id = text(value.id);
        const QString name = text(value.valueName);
        const QString abbreviation = text(value.cabinDataAbbreviation);
        // A search row carries the name and abbreviation twice: joined by makeSearchValue for
        // matching, and apart for display.
        const QVariantMap option{{QStringLiteral("id"), id},
            {QStringLiteral("searchValue"), common_utils::makeSearchValue(name, abbreviation)},
            {QStringLiteral("mainValue"), name}, {QStringLiteral("subText"), abbreviation}};
        if (value.valueType == "CABIN MEDICINE") {
            medicineOptions << option;
        } else if (value.valueType == "CABIN POSOLOGY") {
            // A cabin posology goes into two lists, the searchable options and the plain
            // drop-down, so the two hold the same records in the same order.
            posologyOptions << option;
            posologyItems << dropDownItem(id, name);
        } else if (value.valueType == "SACHIT POSOLOGY") {
            sachitItems << dropDownItem(id, name);
        } else if (value.valueType == "VIAL REPETITION") {
            vialItems << dropDownItem(id, name);
        }
    }
    // All five models are set even when a type had no records; its list then becomes empty rather
    // than keeping rows of an earlier load.
    cabinMedicineOptions_->setRows(std::move(medicineOptions));
    cabinPosologyOptions_->setRows(std::move(posologyOptions));
    cabinPosologyItems_->setRows(std::move(posologyItems));
    sachitPosologyItems_->setRows(std::move(sachitItems));
    vialRepetitionItems_->setRows(std::move(vialItems));
}

void GlobalController::raiseRetryBanner(const QString& message)
{
    // Every "Retry" runs all the start-up loads again.
    QPointer<GlobalController> self(this);
    // The banner may still be on show after the controller has gone, so its action holds a guarded
    // pointer and then does nothing.
    common_widgets::myMaterialRetryBanner(message, [self] {
        if (self)
            self->startInitData();
    });
}

QString GlobalController::packageInfo() const
{
    const QString product = QString::fromLatin1(build_settings::productVersion);
    // Cuts the build part off: "1.4.2+17" becomes "1.4.2", and a version without a plus sign is
    // returned whole. The result is what gets compared with the server's version and sent with an
    // acknowledgement.
    return product.section(QLatin1Char('+'), 0, 0);
}

// Leaves its exceptions to the caller: when signed out they raise the first error banner, and
// within the clinic stage the fourth.
QCoro::Task<> GlobalController::checkMyVersion()
{
    QPointer<GlobalController> self(this);
    const Json reply = co_await BasicApiProvider::jsonApi(QStringLiteral("common/getSoftwareVersion"),
                                                           QStringLiteral("POST"), Json::object(), false);
    if (!self)
        co_return;
    softwareVersionData_ = mivora::jsonToVariant(reply).toMap();
    emit softwareVersionDataChanged();

    // Without "data" an empty object stands in, so the lookups below find nothing: no message, no
    // forced update and no release note.
    const Json data = reply.contains("data") ? reply["data"] : Json::object();
    const auto textOf = [&](const char* key) -> std::optional<std::string> {
        const auto it = data.find(key);
        if (it == data.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    const std::string version = packageInfo().toStdString();
    const auto serverVersion = textOf("softVersion");
    // Only a JSON true forces the update; the text "true" or the number 1 does not.
    const bool forced = data.contains("forceUpdate") && data["forceUpdate"].is_boolean() && data["forceUpdate"].get<bool>();

    // A text is shown as it is unless it is empty. A value of another type, such as an object, is
    // shown as its JSON text, while null or a missing key adds no notice.
    if (const auto message = textOf("specialMessage"); message && !message->empty())
        notices_->append({{QStringLiteral("message"), QString::fromStdString(*message)}});
    else if (data.contains("specialMessage") && !data["specialMessage"].is_string() && !data["specialMessage"].is_null())
        notices_->append({{QStringLiteral("message"), QString::fromStdString(data["specialMessage"].dump())}});

    // The versions are compared as plain text for equality, with no notion of newer or older. An
    // app at "2.1.0" differs from a server at "2.0.0" just as an older one does, and a missing
    // server version counts as different too.
    const bool sameVersion = serverVersion && *serverVersion == version;
    if (!sameVersion && forced) {
        // Not cancelled: a forced update replaces whatever page shows 10 s later.
        mivora::TimerSource::current()
            .singleShot(10s, this,
                        [] {
                            // The route is read when the timer fires, not when it is set, so an
                            // update page opened in the meantime is not replaced by itself.
                            if (Navigator::instance().currentRoute() != QStringLiteral("/app-update"))
                                Navigator::instance().replace(QStringLiteral("/app-update"));
                        })
            .release();
        co_return;
    }
    if (common_utils::isLoggedIn() && sameVersion) {
        // Tested in this order; the staff record is needed only when the clinic has not acknowledged yet.
        if (!businessInfo_)
            throw std::runtime_error("release note needs the clinic record");
        // The clinic record holds the version last acknowledged. When it equals the running one,
        // the note has been dealt with and the staff record is not even looked at.
        if (businessInfo_->softVersion == version)
            co_return;
        if (!staffInfo_)
            throw std::runtime_error("release note needs the staff record");
        const std::int64_t level = staffInfo_->accessLevel.status;
        // The note is offered to staff of levels 2 and 3 only; for others the check ends here
        // without an error.
        if (level == 2 || level == 3) {
            const QString title = QStringLiteral("Release Note: V") + QString::fromStdString(*serverVersion);
            const QString note = QString::fromStdString(textOf("softMessage").value_or(std::string()));
            // The title and note are copied into the timer's action, because this coroutine has
            // ended when it runs six seconds later.
            mivora::TimerSource::current()
                .singleShot(6s, this, [this, title, note] { emit releaseNoteRequested(title, note); })
                .release();
        }
    }
}

// A key that is missing from the staff record's controls counts as allowed, and so does true.
// False, a value that is no boolean, or no staff record at all gives a refusal. Refusing also
// shows the banner, so call this when the user attempts an action, not merely to decide how
// something is drawn.
bool GlobalController::isAllowed(const char* key)
{
    if (staffInfo_) {
        const Json& controls = staffInfo_->accessLevel.activityControls.value;
        const auto it = controls.find(key);
        if (it == controls.end() || (it->is_boolean() && it->get<bool>()))
            return true;
    }
    common_widgets::myMaterialBanner(QStringLiteral("Limited Access!"), u"warning");
    return false;
}

// Until fetchUserData stores a new record, isAllowed refuses everything.
void GlobalController::forgetStaff()
{
    if (!staffInfo_)
        return;
    staffInfo_.reset();
    emit staffInfoChanged();
}

void GlobalController::watchConnectivity()
{
    auto* channels = AppEnvironment::instance().channels();
    if (!channels)
        return;
    // Without channels nothing is subscribed and the connection state keeps its value. Events are
    // handed on by their "kind" alone.
    connectivitySubscription_ = channels->subscribe(connectivityChannel, this, [this](const QVariant& event) {
        updateConnectionStatus(event.toMap().value(QStringLiteral("kind")).toString());
    });
}

void GlobalController::updateConnectionStatus(const QString& kind)
{
    // Counts unknown kinds and the answers of checkMyConnect as well; the offline branch below
    // uses the count to recognise the very first report.
    ++connectionEventCount_;
    // A desktop whose network service cannot tell how (or whether) it is connected says nothing new: the
    // banner on show (a retry banner, say) stays and the state keeps its value.
    if (kind == QStringLiteral("unknown")) {
        emit connectivityChanged();
        return;
    }
    // Whatever banner is on show describes the state before this event, so it goes before a new
    // one is raised.
    BannerService::instance().hideVisible();
    static const QHash<QString, QString> found{{QStringLiteral("bluetooth"), QStringLiteral("Bluetooth")},
                                               {QStringLiteral("wifi"), QStringLiteral("Wifi")},
                                               {QStringLiteral("ethernet"), QStringLiteral("Ethernet")},
                                               {QStringLiteral("mobile"), QStringLiteral("Mobile Data")}};
    if (found.contains(kind)) {
        isConnected_ = 1;
        // A connection found within the five seconds drops the waiting offline checks, so a short
        // outage raises no banner.
        offlineTimers_.clear();
        offlineBannerRaised_ = false;
        common_widgets::networkFoundBanner(found.value(kind));
    } else if (kind == QStringLiteral("none")) {
        isConnected_ = 0;
        // Hiding the banner above took any offline banner away: the next one may be raised again.
        offlineBannerRaised_ = false;
        // The first report of all starts no timer. If "none" comes first, the count is 1 and no
        // banner follows; after "wifi" and then "none" it is 2, and the banner appears if the
        // state is still offline five seconds later.
        if (connectionEventCount_ > 1) {
            // Several checks can be waiting at once. Two "none" events three seconds apart fire at
            // 5 s and 8 s: the first raises the banner and sets the flag, and the second finds the
            // flag set and does nothing.
            offlineTimers_.push_back(mivora::TimerSource::current().singleShot(5s, this, [this] {
                // Only while still offline, and one offline banner at a time.
                if (isConnected_ == 0 && !offlineBannerRaised_) {
                    offlineBannerRaised_ = true;
                    common_widgets::noNetworkBanner([this] { checkMyConnect(); });
                }
            }));
        }
    } else {
        // A kind not handled above leaves isConnected_ unchanged and is only reported to the page.
        emit snackBarRequested(QStringLiteral("Network Error"), QStringLiteral("Failed to get Network Status"));
    }
    emit connectivityChanged();
}

void GlobalController::checkMyConnect()
{
    auto* channels = AppEnvironment::instance().channels();
    if (!channels)
        return;
    channels->call(connectivityChannel, QStringLiteral("check"), {}, this,
                   [this](const mivora::engine::ChannelResult& result) {
                       // An answer takes the same road as an event, so it can hide the banner and
                       // start a new offline check. A failed call changes nothing.
                       if (result.ok())
                           updateConnectionStatus(result.map().value(QStringLiteral("kind")).toString());
                   });
}

void GlobalController::playBeepSound()
{
    // The result is ignored: without channels, or when playing fails, there is simply no sound.
    if (auto* channels = AppEnvironment::instance().channels())
        channels->call(audioChannel, QStringLiteral("play"), {{QStringLiteral("asset"), QStringLiteral("assets/tunes/notify.wav")}},
                       this, [](const mivora::engine::ChannelResult&) {});
}

void GlobalController::acknowledgeReleaseNote()
{
    // The country code and contact are sent as empty texts when no clinic record is loaded, so the
    // request has the same keys in both cases.
    Json body = {{"softVersion", packageInfo().toStdString()}, {"countryCode", ""}, {"businessContact", ""}};
    if (businessInfo_) {
        body["countryCode"] = businessInfo_->countryCode;
        body["businessContact"] = businessInfo_->businessContact;
    }
    // Not awaited, so the caller gets no result. The body is a by-value parameter and moves into
    // the coroutine's frame, since the local one ends with this function while the request is
    // still running.
    [](Json body) -> QCoro::Task<> {
        try {
            co_await BasicApiProvider::jsonApi(QStringLiteral("custom/releaseNote"), QStringLiteral("POST"),
                                               std::move(body), true);
        } catch (const std::exception&) {
            // The REST client has shown the failure.
        }
    }(std::move(body));
}

void GlobalController::changePassword()
{
    // Not a lambda handed into a co_await: g++ 12 destroys such a converted argument twice.
    QPointer<GlobalController> self(this);
    // Only a successful change is announced; the guard covers a controller that went away while
    // the change was running.
    api_utils::changePassword().then([self](bool changed) {
        if (changed && self)
            emit self->passwordUpdated();
    });
}

void GlobalController::setSaving(bool saving)
{
    // Setting the same value emits nothing, so bindings are not evaluated again without need; the
    // setters below follow the same rule.
    if (isSaving_ == saving)
        return;
    isSaving_ = saving;
    emit isSavingChanged();
}

void GlobalController::setUploadPercent(double percent)
{
    // qFuzzyCompare measures the difference relative to the smaller number, which is of no use
    // near zero. Shifting both by 1 solves that: 0 and 0.5 are compared as 1 and 1.5 and count as
    // a change.
    if (qFuzzyCompare(uploadPercent_ + 1, percent + 1))
        return;
    uploadPercent_ = percent;
    emit uploadPercentChanged();
}

void GlobalController::setButtonState(const QString& state)
{
    if (buttonState_ == state)
        return;
    buttonState_ = state;
    emit buttonStateChanged();
}

void GlobalController::setInnerFormKey(QObject* form)
{
    // Compares the object itself, not its content: edits within the same form emit nothing here.
    if (innerFormKey_ == form)
        return;
    innerFormKey_ = form;
    emit innerFormKeyChanged();
}

void GlobalController::setNewPassword(const QString& password)
{
    if (newPassword_ == password)
        return;
    newPassword_ = password;
    emit newPasswordChanged();
}
