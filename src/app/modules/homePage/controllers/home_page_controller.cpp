/*
 * Fetches the dashboard figures and turns them into cards and chart bars for the page.
 * fetchDataTab1 stores the decoded reply in dashboardData_, and the getters compute their values
 * from it and from the global business and staff information on each read. One signal, changed,
 * announces every update, so the page reads them again after a fetch or a change of that
 * information.
 */
#include "home_page_controller.h"

#include "banner_service.h"
#include "basic_api_provider.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "number_format.h"
#include "shared_operations.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace home_figures {

std::vector<Bar> chartBars(const std::vector<mivora::VisitGraph>& visits)
{
    // Entry 0 is left out of a full list; a shorter one is drawn as the server sent it.
    const std::size_t first = visits.size() >= 8 ? 1 : 0;
    // The end is exclusive: eight or more entries give indices 1 to 7, seven entries give 0 to 6,
    // so at most seven bars are drawn.
    const std::size_t end = visits.size() >= 8 ? 8 : visits.size();
    std::vector<Bar> bars;
    std::int64_t sum = 0;
    for (std::size_t i = first; i < end; ++i) {
        const QString day = QString::fromStdString(visits[i].date.value.toDateText());
        bars.push_back({date_time_handler::myNowOnlyDateForUser(day) + u"-"_s
                            + date_time_handler::myNowOnlyMonthForUser(day),
                        visits[i].count});
        sum += visits[i].count;
    }
    // Only drawn entries count: eight entries with visits in entry 0 alone add up to 0 and leave
    // the chart empty.
    if (sum < 1)
        bars.clear();
    return bars;
}

} // namespace home_figures

namespace {

using controller_utils::global;

// The glyph is a char32_t because a code point such as 0xF01C1 does not fit in one UTF-16 unit;
// fromUcs4 makes the pair.
QVariantMap card(const QString& title, const QString& value, const QString& family, char32_t glyph)
{
    return {{u"title"_s, title}, {u"value"_s, value}, {u"family"_s, family}, {u"glyph"_s, QString::fromUcs4(&glyph, 1)}};
}

} // namespace

HomePageController::HomePageController()
{
    connect(&global(), &GlobalController::businessInfoChanged, this, &HomePageController::changed);
    connect(&global(), &GlobalController::staffInfoChanged, this, &HomePageController::changed);
}

void HomePageController::onInit()
{
    global().setSaving(false);
    startFetch();
    Controller::onInit();
}

// Only an explicit false under "home" refuses. Missing staff information, controls that are not an
// object or a missing key all allow the page.
bool HomePageController::isAllowed() const
{
    const auto& staff = global().staffInfo();
    if (!staff)
        return true;
    const auto& controls = staff->accessLevel.pageControls.value;
    if (!controls.is_object())
        return true;
    const auto it = controls.find("home");
    return it == controls.end() || *it != mivora::Json(false);
}

void HomePageController::startFetch()
{
    // The task runs at once up to its first suspension, and dropping it does not cancel the rest.
    fetchDataTab1();
}

QCoro::Task<> HomePageController::fetchDataTab1()
{
    // Refused: nothing to fetch, nothing to show.
    if (!isAllowed())
        co_return;
    QPointer<HomePageController> self(this);
    isLoading_ = true;
    emit changed();
    try {
        const mivora::Json reply = co_await BasicApiProvider::jsonApi(u"custom/dashboardData"_s, u"POST"_s,
                                                                      mivora::Json::object(), true);
        if (!self)
            co_return;
        // Assigned only after decoding has succeeded, so a reply that cannot be decoded also keeps
        // the earlier figures.
        dashboardData_ = api_utils::apiSingleJsonHelper(mivora::dashboard_data::dashboardDataFromJson, reply);
    } catch (const std::exception&) {
        // The REST client has shown its banner; the last figures stay.
    }
    // Needed besides the test in the try block: a failed request arrives here too, and the page
    // may have gone during the wait.
    if (!self)
        co_return;
    isLoading_ = false;
    emit changed();
}

QVariantList HomePageController::cards() const
{
    if (!dashboardData_)
        return {};
    // May be absent while the figures are there; the two balance cards then have an empty value.
    const auto& business = global().businessInfo();
    const auto count = [](std::int64_t n) { return QString::number(n); };
    return {
        card(u"Total Patients"_s, count(dashboardData_->allPatients), u"FontAwesome"_s, 0xF2B9),
        card(u"Today's Collection"_s, common_utils::indianPriceFormat(dashboardData_->allPayments),
             u"MaterialCommunityIcons"_s, 0xF01C1),
        card(u"Pending"_s, count(dashboardData_->allWaiting), u"FontAwesome"_s, 0xF0C0),
        card(u"SMS Balance"_s, business ? count(business->smsLimit) : QString(), u"FontAwesome5_Solid"_s, 0xF7CD),
        card(u"Whatsapp Balance"_s, business ? count(business->whatsappLimit) : QString(), u"FontAwesome"_s, 0xF232),
    };
}

QVariantList HomePageController::chartBarsView() const
{
    QVariantList out;
    if (!dashboardData_)
        return out;
    for (const auto& bar : home_figures::chartBars(dashboardData_->visitGraph))
        out << QVariantMap{{u"label"_s, bar.label}, {u"count"_s, static_cast<qlonglong>(bar.count)}};
    return out;
}

int HomePageController::chartMax() const
{
    std::int64_t max = 0;
    if (dashboardData_) {
        // Uses the same bars as the chart, so an entry that is left out does not affect the scale.
        // No data or no bars gives 0.
        for (const auto& bar : home_figures::chartBars(dashboardData_->visitGraph))
            max = std::max(max, bar.count);
    }
    return static_cast<int>(max);
}

QString HomePageController::supportChat() const
{
    return QString::fromLatin1(build_settings::supportChat);
}

void HomePageController::openSupportChat()
{
    // The address is a parameter, not a capture: parameters are copied into the coroutine, while
    // captures would end with the temporary lambda. The coroutine does not use the controller, so
    // it can outlast it.
    [](QString address) -> QCoro::Task<> {
        try {
            co_await common_utils::launchInBrowser(address);
        } catch (const std::exception& error) {
            common_widgets::myMaterialBanner(QString::fromStdString(error.what()), u"warning");
        }
    }(supportChat());
}
