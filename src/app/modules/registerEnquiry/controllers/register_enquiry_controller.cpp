// The patient register's list and its filters, and the controller's wiring.
#include "register_enquiry_controller.h"

#include "controller_utils.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "register_enquiry_detail.h"
#include "search_helpers.h"
#include "storage_utils.h"
#include "variant_list_model.h"

using mivora::Json;
using namespace Qt::StringLiterals;

namespace register_enquiry {

namespace {

using detail::str;

// The typed text is escaped, so "a.b" matches only those three characters and not "axb"; the "i"
// option ignores case.
Json pattern(const QString& text)
{
    return {{"$regex", common_utils::escapeRegex(text).toStdString()}, {"$options", "i"}};
}

} // namespace

const QStringList& searchFields()
{
    static const QStringList fields{u"regNo"_s, u"memberContact"_s, u"memberName"_s, u"memberAdditionalContact"_s,
        u"memberEmail"_s, u"memberFavourName"_s};
    return fields;
}

// Returns no clause when both texts are empty. With "ann" first and "98" second on
// "memberContact", a patient must match "ann" in one of the fields and "98" in the contact, and
// the remembered text is "ann"; the second text is remembered only when it stands alone.
Search searchClause(const QString& first, const QString& chosen, const QString& second)
{
    Search out;
    const std::string field = str(chosen);
    if (!first.isEmpty()) {
        out.searchText = first;
        Json anyField = common_utils::searchCondition(searchFields(), first);
        // The new object is built in full before the assignment, so anyField can be moved into its
        // own replacement.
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
    // Added without a condition, so "$and" is never empty; MongoDB refuses an empty one.
    all.push_back({{"status", 1}});
    return {{"$and", std::move(all)}};
}

} // namespace register_enquiry

namespace {

using controller_utils::global;

} // namespace

RegisterEnquiryController::RegisterEnquiryController()
    : ListController(1)
{
    connect(cabin_, &CabinFilter::chosen, this, &RegisterEnquiryController::filterHelper);
    // The date filter's signal carries no cabin, so the reload gets an empty cabin id, while a
    // chosen cabin passes its own id straight to filterHelper.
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
    // Without clinic data the defaults stand: a day multiple of 1 and a clinic inside India.
    if (const auto& clinic = global().businessInfo()) {
        medicineChargeDays_ = register_enquiry::chargeDays(*clinic);
        setOutsideIndia(clinic->countryCode != "91");
    }
    ListController::onInit();
}

void RegisterEnquiryController::onReady()
{
    ListController::onReady();
    // The first page is loaded the same way as after a filter change, with no cabin chosen.
    filterHelper(QString());
}

Json RegisterEnquiryController::pageRequest() const
{
    const auto searched = register_enquiry::searchClause(
        search_->firstSearchText(), search_->searchPattern(), search_->secondSearchText());
    std::optional<Json> dateClause;
    // Dates left in the range filter have no effect unless a date type is set; the text "null"
    // counts as not set.
    if (!dateTypeFilter_.isEmpty() && dateTypeFilter_ != u"null")
        dateClause = range_->condition("memberEntryDate");
    Json body = Json::object();
    // Only these two keys come from the tab's stored query, as the conditions, limit and page are
    // set below. The check is needed because at() throws for a missing key.
    for (const char* key : {"useModel", "useMessage"}) {
        if (tab(0)->query().contains(key))
            body[key] = tab(0)->query().at(key);
    }
    body["useWhere"] = register_enquiry::listWhere(dateClause, searched.clause, cabin_->cabinFilter());
    // The same page size as the tab's limit in onInit; change the two together.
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
    // Set before the check for more data, so the remembered text follows the search fields even
    // when nothing is left to fetch.
    setTab1SearchText(searched.searchText);
    if (!tab(0)->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
}

void RegisterEnquiryController::filterHelper(const QString& cabinId)
{
    // The cabin is applied before the reset because pageRequest reads it from cabin_ when it
    // builds the body.
    setTab1Title(cabin_->apply(register_enquiry::title, cabinId));
    common_utils::resetThenFetchNewData(this, 0, u"filter"_s); // not awaited
}

void RegisterEnquiryController::chooseDateType(const QString& dateType)
{
    // Any value other than "Date-Range" becomes empty, which means no date filter. The list is
    // reloaded even when the choice stays the same; only the signal depends on a change.
    const QString chosen = dateType == u"Date-Range" ? dateType : QString();
    if (chosen != dateTypeFilter_) {
        dateTypeFilter_ = chosen;
        emit dateTypeFilterChanged();
    }
    filterHelper(QString());
}

QVariantList RegisterEnquiryController::dateTypeItems()
{
    // The value of "All" is the empty text that chooseDateType stores for no filter.
    return {dropDownItem(QString(), u"All"_s), dropDownItem(u"Date-Range"_s, u"Date-Range"_s)};
}

int RegisterEnquiryController::staffLevelStatus() const
{
    const auto& staff = global().staffInfo();
    // Gives 0 while no staff record is present.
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
