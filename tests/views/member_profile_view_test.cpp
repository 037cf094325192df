// A patient's profile from the real entry, signed in to a demo stand-in clinic: opened from a register row, the
// ledger reached with the keyboard alone and a payment recorded in it, and the before reports browsed by day with
// one report zoomed. With MIVORA_SHOTS set to a folder, the pages are saved there as PNGs in both themes at
// 1366x768 and 1920x1080.

#include "server_harness.h"
#include "view_shots.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "member_accounts_controller.h"
#include "member_medical_info_controller.h"
#include "member_profile_controller.h"
#include "register_enquiry_controller.h"
#include "storage_utils.h"

#include <mivora/engine.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findVisible;

class MemberProfileViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Every list of these screens builds its rows, header and footer.
    void init() { QTest::failOnWarning(QRegularExpression(u"Component is not ready"_s)); }

    void cleanupTestCase() { stopApp(); }

    // A tap on a register row opens that patient's profile: name, file number, tiles and checked-out visits.
    void openAProfileFromTheRegister()
    {
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 5000);
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(register_.tab1Data()->count() > 0 && !register_.isLoadingTab1(), 10000);
        // The patient with the most checked-out visits among the first rows.
        const auto rows = register_.tab1Data()->records<mivora::MemberInfo>();
        std::size_t best = 0;
        std::size_t bestVisits = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 10); ++i) {
            // Only a row a person can see without scrolling.
            QQuickItem* cell = visible(u"patientRow_"_s + text(rows[i].memberName));
            if (!cell || cell->mapToScene(QPointF(0, cell->height())).y() > window_->height() - 40)
                continue;
            const std::size_t count = api("common/getAll",
                {{"useModel", "Appointment"}, {"useLimit", 0},
                    {"useWhere", {{"patient", rows[i].id}, {"appStatus", "CHECKOUT"}, {"status", 1}}}})
                                          .data()["docs"]
                                          .size();
            if (count > bestVisits) {
                best = i;
                bestVisits = count;
            }
        }
        patient_ = rows[best];
        QVERIFY2(bestVisits > 0, "the demo clinic has no checked-out visit among the first patients");
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = visible(u"patientRow_"_s + text(patient_.memberName))));
        click(row);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberProfilePage"_s), 5000);
        QVERIFY(settlePages());
        QCOMPARE(text(u"profileName"_s), text(patient_.memberName));
        QCOMPARE(text(u"profileRegNo"_s), text(patient_.regNo));
        QTRY_VERIFY_WITH_TIMEOUT(!profile().isReloading() && !profile().isLoadingTab1(), 10000);
        view_test::saveShots(*window_, u"profile"_s);
        QCOMPARE(std::size_t(profile().tab1Data()->count()), bestVisits);
        QTRY_VERIFY(visible(u"visitRow_0"_s));
        QVERIFY(visible(u"modifyVisit_0"_s));
        QVERIFY(!visible(u"emptyView"_s));
        // The visits' loader row is built at their end, and hidden: every visit is in.
        QQuickItem* loader = view_test::findItem(visible(u"profileVisits"_s), u"visitLoaderRow"_s);
        QVERIFY(loader);
        QVERIFY(!loader->isVisible());
        for (int tile = 0; tile < 5; ++tile)
            QVERIFY(visible(u"profileTile_%1"_s.arg(tile)));
        QVERIFY(findVisible(visible(u"visitRow_0"_s), u"visitDaysAgo"_s)
                    ->property("text")
                    .toString()
                    .endsWith(u" Days Ago"_s));
    }

    // The keyboard alone reaches "Accounts"; "Add New" records money received, which renews rows and title.
    void recordAPaymentInTheLedger()
    {
        QQuickItem* accounts = visible(u"profileTile_4"_s);
        QVERIFY(pressByKeys(accounts, Qt::Key_Return));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberAccountsPage"_s), 5000);
        QVERIFY(settlePages());
        auto& ledger = ControllerRegistry::instance().find<MemberAccountsController>();
        QTRY_VERIFY_WITH_TIMEOUT(!ledger.isLoadingTab1(), 10000);
        const double before = profile().ledgerBalance();
        QCOMPARE(text(u"ledgerTitle"_s), member_accounts::pageTitle(text(patient_.memberName), before));
        const int rowsBefore = ledger.tab1Data()->count();
        view_test::saveShots(*window_, u"ledger"_s);

        QVERIFY(openScreen(u"addNewButton"_s, u"commonAreaPage"_s));
        QTRY_COMPARE(text(u"commonAreaTitle"_s), u"New Ledger Entry"_s);
        QVERIFY(settlePages());
        type(u"field_transAmount"_s, u"250"_s);
        type(u"field_transDescription"_s, u"Paid in cash"_s);
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        form->field(u"transPaymentMethod"_s)->edit(global.paymentMethodItems()->rows().value(0).value(u"value"_s));
        view_test::saveShots(*window_, u"ledger_form"_s);
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberAccountsPage"_s) && !visible(u"commonAreaPage"_s), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ledger.tab1Data()->count(), rowsBefore + 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(profile().ledgerBalance(), before - 250, 10000);
        QTRY_COMPARE(text(u"ledgerTitle"_s), member_accounts::pageTitle(text(patient_.memberName), before - 250));
        QTRY_VERIFY(findVisible(root(), u"printEntry_0"_s) || rowsBefore > 0);

        click(visible(u"ledgerBack"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberProfilePage"_s) && !visible(u"memberAccountsPage"_s), 5000);
    }

    // "Before Reports" lists the patient's before reports by day; a day opens to its reports and one zooms.
    void browseTheBeforeReports()
    {
        for (const auto& [file, day] : {std::pair{"r1.webp", "2026-03-07"}, std::pair{"r2.webp", "2026-03-07"},
                 std::pair{"r3.webp", "2026-03-01"}}) {
            const auto reply = api("common/insertOne",
                {{"useModel", "MemberMedia"},
                    {"useData",
                        {{"memberId", patient_.id}, {"entryType", "Before"}, {"mediaDate", day}, {"profileImage", file},
                            {"remarks", std::string("Report ") + file}}}});
            QCOMPARE(reply.status, 200);
        }
        QVERIFY(settlePages());
        QVERIFY(openScreen(u"profileTile_2"_s, u"memberMedicalInfoPage"_s));
        QVERIFY(settlePages());
        QCOMPARE(text(u"mediaTitle"_s), text(patient_.memberName) + u"'s Before Media"_s);
        auto& reports = ControllerRegistry::instance().find<MemberMedicalInfoController>();
        QTRY_COMPARE_WITH_TIMEOUT(reports.mediaGroups()->count(), 2, 10000);
        QTRY_VERIFY(visible(u"reportGroupTitle_0"_s));
        QCOMPARE(text(u"reportGroupTitle_0"_s), u"07-Mar-2026"_s);
        QVERIFY(!visible(u"reportRow_0_0"_s));
        click(visible(u"reportGroupTitle_0"_s));
        QTRY_VERIFY(visible(u"reportRow_0_1"_s));
        QVERIFY(visible(u"editReport_0_0"_s));
        view_test::saveShots(*window_, u"reports"_s);
        click(visible(u"viewReport_0_0"_s));
        QTRY_VERIFY(visible(u"zoomPicture"_s));
        QVERIFY(visible(u"zoomPicture"_s)->property("source").toString().endsWith(u"r1.webp"_s)
            || visible(u"zoomPicture"_s)->property("source").toString().endsWith(u"r2.webp"_s));
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(u"zoomPicture"_s));
        QVERIFY(visible(u"memberMedicalInfoPage"_s)); // Escape closed the picture only
        // Once the picture has gone (and the ledger's banner no longer lies over the bar), the back arrow returns
        // to the profile.
        QVERIFY(settlePopups());
        BannerService::instance().reset();
        click(visible(u"mediaBack"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberProfilePage"_s) && !visible(u"memberMedicalInfoPage"_s), 5000);
    }

    // Visits that failed to load are told as a failure with the server's words, not as a patient without visits;
    // the profile opened again shows them.
    void visitsThatFailedToLoadAreNotShownAsNone()
    {
        QVERIFY(settlePopups());
        click(visible(u"profileBack"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s) && !visible(u"memberProfilePage"_s), 5000);
        QVERIFY(settlePages());
        BannerService::instance().reset();
        client_->control({{"action", "fail"}, {"operation", "common/getAll"}, {"times", 3}, {"status", 500},
            {"message", "ServerError: The Records Are Busy"}});
        click(visible(u"patientRow_"_s + text(patient_.memberName)));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberProfilePage"_s), 5000);
        QVERIFY(settlePages());
        QTRY_VERIFY_WITH_TIMEOUT(profile().tab1State()->failed() && !profile().isLoadingTab1(), 10000);
        client_->control({{"action", "clear"}});
        QTRY_VERIFY(visible(u"offlineView"_s));
        QVERIFY(!visible(u"emptyView"_s));
        QCOMPARE(textIn(u"offlineView"_s, u"messageTitle"_s), u"Loading Failed"_s);
        QCOMPARE(textIn(u"offlineView"_s, u"messageText"_s), u"The Records Are Busy"_s);

        QVERIFY(settlePopups());
        BannerService::instance().reset();
        click(visible(u"profileBack"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s) && !visible(u"memberProfilePage"_s), 5000);
        QVERIFY(settlePages());
        click(visible(u"patientRow_"_s + text(patient_.memberName)));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"memberProfilePage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!profile().isReloading() && !profile().isLoadingTab1(), 10000);
        QVERIFY(profile().tab1Data()->count() > 0);
        QTRY_VERIFY(visible(u"visitRow_0"_s));
        QVERIFY(!visible(u"offlineView"_s));
        QVERIFY(!visible(u"emptyView"_s));
    }

private:
    MemberProfileController& profile() { return ControllerRegistry::instance().find<MemberProfileController>(); }
    using AppViewTest::text;
    static QString text(const std::string& value) { return QString::fromStdString(value); }

    mivora::MemberInfo patient_;
};

MIVORA_VIEW_TEST_MAIN(MemberProfileViewTest)

#include "member_profile_view_test.moc"
