// "Register/Enquiry" from the real entry, signed in to a demo stand-in clinic: the register from its top tab,
// a search typed with the keyboard alone, a patient registered through the form, and a check-in from a row's
// menu. With MIVORA_SHOTS set to a folder, the screen is saved there as PNGs in both themes at 1366x768 and
// 1920x1080.

#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "number_format.h"
#include "register_enquiry_controller.h"
#include "storage_utils.h"
#include "theme.h"

#include <mivora/engine.h>

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;

class RegisterEnquiryViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { stopApp(); }

    // The top tab opens the register on all patients, with its search row and its add button.
    void registerOpensFromItsTab()
    {
        // The top tabs show icons: the register's is the one that opens its page.
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(controller().tab1Data()->count() > 0 && !controller().isLoadingTab1(), 10000);
        QTRY_COMPARE(text(u"tabButton1"_s), u"Patients @ All"_s);
        QVERIFY(visible(u"newSearchText1"_s));
        QVERIFY(visible(u"newSearchText2"_s));
        QVERIFY(visible(u"addNewButton"_s));
        const auto rows = controller().tab1Data()->records<mivora::MemberInfo>();
        QTRY_VERIFY(findVisible(root(), u"patientRow_"_s + QString::fromStdString(rows.front().memberName)));
        // Every file number, a chronic patient's outlined one too, stands whole inside its button.
        int outlined = 0;
        for (const mivora::MemberInfo& patient : rows) {
            QQuickItem* row = findVisible(root(), u"patientRow_"_s + QString::fromStdString(patient.memberName));
            QQuickItem* number = row ? findVisible(row, u"patientFileNumber"_s) : nullptr;
            if (!number)
                continue;
            outlined += patient.patientType != "ACUTE" ? 1 : 0;
            auto* content = number->property("contentItem").value<QQuickItem*>();
            QVERIFY(content);
            QVERIFY2(content->x() >= 1 && content->x() + content->width() <= number->width() - 1,
                qPrintable(QString::fromStdString(patient.regNo)));
            QVERIFY(content->width() >= content->implicitWidth());
        }
        QVERIFY(outlined > 0);
        view_test::saveShots(*window_, u"register"_s);
    }

    // With the keyboard alone: Tab reaches the first search field, a typed name and Enter leave its rows.
    void searchWithTheKeyboard()
    {
        const QString name = firstName();
        QQuickItem* field = visible(u"newSearchText1"_s);
        QVERIFY(field);
        window_->requestActivate();
        QVERIFY2(tabTo(field, 40), "Tab never reached the search field");
        typeText(name);
        QTest::qWait(200);
        QCOMPARE(controller().tab1SearchText(), QString()); // typing alone does not search
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(controller().tab1SearchText(), name, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1(), 10000);
        const auto rows = controller().tab1Data()->records<mivora::MemberInfo>();
        QVERIFY(!rows.empty());
        for (const auto& row : rows)
            QVERIFY2(QString::fromStdString(row.memberName).contains(name, Qt::CaseInsensitive)
                    || QString::fromStdString(row.memberFavourName).contains(name, Qt::CaseInsensitive),
                row.memberName.c_str());
        // Emptying the field shows every patient again.
        for (int i = 0; i < name.size(); ++i)
            QTest::keyClick(window_.get(), Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(controller().tab1SearchText(), QString(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(controller().tab1Data()->count() >= 20, 10000);
    }

    // "Add New" opens the form; a patient typed in and saved is registered and listed.
    void registerAPatient()
    {
        QVERIFY(openScreen(u"addNewButton"_s, u"commonAreaPage"_s));
        QTRY_COMPARE(text(u"commonAreaTitle"_s), u"New Patient Info"_s);
        // The form rises from below: a person clicks a field once it stands still.
        QVERIFY(settlePages());
        view_test::saveShots(*window_, u"form"_s);
        type(u"field_memberName"_s, u"Viewtest Kumar"_s);
        type(u"field_memberFavourName"_s, u"Ram Kumar"_s);
        type(u"field_memberContact"_s, u"9812345670"_s);
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        // The date of birth from a manual age: the button beside the date asks for it in a sheet.
        click(visible(u"fieldAction_memberDob"_s));
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"fieldPromptNumber"_s) && visible(u"fieldPromptNumber"_s)->hasActiveFocus(), 5000);
        QTest::keyClick(window_.get(), Qt::Key_Return); // nothing typed: nothing changes
        QVERIFY(visible(u"fieldPromptNumber"_s));
        typeText(u"35"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"fieldPromptNumber"_s), 5000);
        const int year = date_time_handler::now().date().year() - 35;
        QCOMPARE(form->field(u"memberDob"_s)->text(), QStringLiteral("%1-01-01").arg(year));
        QVERIFY(form->field(u"memberDob"_s)->label().startsWith(u"Date Of Birth [Age : Years: 35"_s));
        // The drop-downs are set as their editors set them.
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        form->field(u"memberTehsilHelp"_s)->edit(u"Khanna"_s);
        form->field(u"memberDistrictHelp"_s)->edit(u"Ludhiana"_s);
        form->field(u"patientCategory"_s)->edit(global.patientCategoryItems()->rows().value(0).value(u"value"_s));
        form->field(u"cabin"_s)->edit(global.doctorItems()->rows().value(0).value(u"value"_s));
        for (const auto& [name, value] :
            {std::pair{u"memberPinCode"_s, u"141001"_s}, std::pair{u"memberState"_s, u"Punjab"_s},
                std::pair{u"memberCountry"_s, u"India"_s}, std::pair{u"preferredLanguage"_s, u"HINDI"_s}}) {
            if (form->field(name)->text().isEmpty())
                form->field(name)->edit(value);
        }
        form->field(u"giveAppointment"_s)->edit(false);
        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Patient Registered Successfully"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s) && !visible(u"commonAreaPage"_s), 5000);
        BannerService::instance().reset();
    }

    // The row's menu checks a patient in after the confirmation.
    void checkInFromARowsMenu()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && controller().tab1Data()->count() > 0, 10000);
        // The patient just registered, without a visit today.
        controller().search()->setFirstSearchText(u"Viewtest"_s);
        controller().resetThenFetch(0, u"search"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && controller().tab1Data()->count() == 1, 10000);
        const auto rows = controller().tab1Data()->records<mivora::MemberInfo>();
        const int row = 0;
        // The row is built once the list has laid out its new page.
        const QString rowName = u"patientRow_"_s + QString::fromStdString(rows[row].memberName);
        QTRY_VERIFY_WITH_TIMEOUT(findVisible(root(), rowName), 5000);
        QQuickItem* cell = findVisible(root(), rowName);
        click(findVisible(cell, u"patientOptions"_s));
        QTRY_VERIFY(visible(u"patientAction_CheckIn"_s));
        click(visible(u"patientAction_CheckIn"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(
            DialogService::instance().isOpen(), qPrintable(BannerService::instance().message()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"confirmAction"_s), 5000);
        QCOMPARE(text(u"confirmAction"_s), u"Check-In"_s);
        QCOMPARE(text(u"confirmMessage"_s), u"Proceed for "_s + QString::fromStdString(rows[row].memberName));
        click(visible(u"confirmAction"_s));
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().message().contains(u"Successfully"_s), 10000);
    }

    // The search texts, the pattern, the "Show Data" filter and the title stay with the register while two other
    // screens of the dashboard are shown, and its page comes back with them.
    void searchAndFiltersSurviveTwoOtherScreens()
    {
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && controller().tab1Data()->count() > 0, 10000);
        QPointer<QObject> kept = &controller();
        const QString name = firstName();
        QVERIFY(!name.isEmpty());
        type(u"newSearchText1"_s, name);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(controller().tab1SearchText(), name, 5000);
        controller().search()->setSearchPattern(u"regNo"_s);
        controller().search()->setSecondSearchText(u"1"_s);
        controller().chooseDateType(u"Date-Range"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1(), 10000);
        const QString title = text(u"tabButton1"_s);
        QVERIFY(!title.isEmpty());
        // The visible label of the second search's field.
        QCOMPARE(text(u"searchPatternLabel"_s), u"Additional Search Pattern"_s);

        for (const QString& other : {u"Notes"_s, u"Login Controls"_s}) {
            click(visible(u"sideRow_"_s + other));
            QTRY_VERIFY_WITH_TIMEOUT(!visible(u"registerEnquiryPage"_s), 5000);
            QTest::qWait(300);
        }
        QVERIFY(kept);
        // Back by the register's own top screen.
        const auto& top = ControllerRegistry::instance().find<DashboardController>().topScreens();
        int tab = -1;
        for (std::size_t i = 0; i < top.size(); ++i) {
            if (top[i].view.toString().endsWith(u"RegisterEnquiryView.qml"_s))
                tab = static_cast<int>(i);
        }
        QVERIFY(tab >= 0);
        ControllerRegistry::instance().find<DashboardController>().topBottomSelected(tab);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 5000);
        QCOMPARE(visible(u"registerEnquiryPage"_s)->property("controller").value<QObject*>(), kept.data());
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1(), 10000);
        QCOMPARE(text(u"newSearchText1"_s), name);
        QCOMPARE(text(u"newSearchText2"_s), u"1"_s);
        QCOMPARE(visible(u"searchPattern2"_s)->property("currentValue").toString(), u"regNo"_s);
        QCOMPARE(controller().dateTypeFilter(), u"Date-Range"_s);
        QCOMPARE(text(u"tabButton1"_s), title);
        QCOMPARE(controller().tab1SearchText(), name);

        // Back to every patient for the cases after this one.
        controller().search()->setFirstSearchText(QString());
        controller().search()->setSecondSearchText(QString());
        controller().chooseDateType(QString());
        controller().resetThenFetch(0, u"search"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1(), 10000);
    }

    // While the clinic's lookups load, the register is one progress indicator; then the list is back.
    void theScreenIsOneProgressIndicatorWhileTheLookupsLoad()
    {
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), 5000);
        client_->control({{"action", "delay"}, {"operation", "common/getSoftwareVersion"}, {"ms", 1500}});
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        [](GlobalController* g) -> QCoro::Task<> { co_await g->fetchBackgroundRecords(); }(&global);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"recordsLoading"_s), 2000);
        QVERIFY(!visible(u"newSearchText1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!global.isRecordsLoading(), 10000);
        QTRY_VERIFY(visible(u"newSearchText1"_s));
        QVERIFY(!visible(u"recordsLoading"_s));
    }

    // The repeat at 1280x720 and 1366x768 in both themes: days the server refuses for a visit say "Invalid Number"
    // under the field and leave Medicine Total and Current Balance blank, as every refused figure does; days it
    // reads as a whole number ("14.0", "7e1") are taken, and the figures are of that many days.
    void refusedRepeatDaysBlankTheFigures()
    {
        const QSize before = window_->size();
        const bool dark = Theme::instance().dark();
        window_->resize(1280, 720);
        QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
        openByTopTabs(u"registerEnquiryPage"_s);
        controller().search()->setFirstSearchText(QString());
        controller().resetThenFetch(0, u"search"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && controller().tab1Data()->count() > 0, 10000);
        // The first patient has a checked-out visit to repeat.
        const mivora::MemberInfo patient = controller().tab1Data()->records<mivora::MemberInfo>().front();
        const server_test::HttpReply visit = client_->insertVisit(
            {{"patient", patient.id.str()}, {"patientCategory", patient.patientCategory.id.str()},
                {"cabin", patient.cabin.str()}, {"entryType", "en"},
                {"appointDate", QDate::currentDate().addDays(-3).toString(Qt::ISODate).toStdString()},
                {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}, {"vialMedicine", "Arnica Q"}, {"vialDays", 14}},
            token(), "demo_clinic");
        QVERIFY2(visit.status == 200, visit.body.constData());
        controller().rowAction(0, u"Repeat"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 10000);
        QVERIFY(settlePages());
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        FormField* previous = form->field(u"repeatPrescription"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!previous->items().isEmpty(), 5000);
        previous->edit(previous->items().front().toMap().value(u"value"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!text(u"field_medicineTotal"_s).isEmpty(), 5000);
        const int n = std::max(1, controller().medicineChargeDays());
        const double cost = common_utils::keptAmount(form->field(u"costPerDay"_s)->text());
        auto typeDays = [&](const QString& days) {
            focusOn(visible(u"field_medicineDays"_s));
            QTest::keySequence(window_.get(), QKeySequence::SelectAll);
            typeText(days);
            QTRY_COMPARE(text(u"field_medicineDays"_s), days);
        };
        for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
            window_->resize(size);
            QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
            for (const bool mode : {false, true}) {
                Theme::instance().setDark(mode);
                const QString where = QString::number(size.width()) + (mode ? u" dark"_s : u" light"_s);
                for (const QString& refused : {u"7.5"_s, u"3651"_s, u"seven"_s, u"1e400"_s}) {
                    typeDays(refused);
                    QTRY_COMPARE(errorText(u"medicineDays"_s), u"Invalid Number"_s);
                    QVERIFY2(text(u"field_medicineTotal"_s).isEmpty(), qPrintable(where + u' ' + refused));
                    QVERIFY2(text(u"field_currentBalance"_s).isEmpty(), qPrintable(where + u' ' + refused));
                }
                for (const auto& [kept, days] : {std::pair<QString, int>{QString::number(2 * n) + u".0"_s, 2 * n},
                         std::pair<QString, int>{QString::number(n) + u"e1"_s, 10 * n}}) {
                    typeDays(kept);
                    QTRY_COMPARE(errorText(u"medicineDays"_s), QString());
                    QCOMPARE(text(u"field_medicineTotal"_s),
                        common_utils::realText(common_utils::roundToTwoDecimals(cost * days / n)));
                    QVERIFY2(!text(u"field_currentBalance"_s).isEmpty(), qPrintable(where + u' ' + kept));
                }
            }
        }
        Theme::instance().setDark(dark);
        typeDays(u"7.5"_s);
        QTRY_COMPARE(errorText(u"medicineDays"_s), u"Invalid Number"_s);
        view_test::saveShots(*window_, u"repeat_days_refused"_s);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 5000);
        window_->resize(before);
        QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
    }

private:
    RegisterEnquiryController& controller() { return ControllerRegistry::instance().find<RegisterEnquiryController>(); }
    QString firstName()
    {
        const auto rows = controller().tab1Data()->records<mivora::MemberInfo>();
        return rows.empty() ? QString() : QString::fromStdString(rows.front().memberName).section(u' ', 0, 0);
    }
    std::string token() const
    {
        const auto stored = common_utils::getMyStorage("token");
        return stored && stored->is_string() ? stored->get<std::string>() : std::string();
    }
};

MIVORA_VIEW_TEST_MAIN(RegisterEnquiryViewTest)

#include "register_enquiry_view_test.moc"
