// New Patient saved with Ctrl+S while a screen reader listens: the real application in a real X window, its
// accessibility bridge on at-spi2-core's bus (see under_accessibility_bus.sh), and this test registered with the
// bus for state changes as a screen reader is. The drop-downs are opened and chosen from, Ctrl+S saves, and the
// program outlives the form page's teardown, three times over.

#include "bus_view_test.h"
#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "form_model.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QPointer>
#include <QQuickItem>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class AccessibilityBusViewTest : public view_test::BusViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString listening = listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Each case starts on the dashboard, whatever the last one left open.
    void init() { QVERIFY(backToFirstPage()); }

    void cleanupTestCase()
    {
        stopApp();
        stopListening();
    }

    void newPatientSavedByCtrlS_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contact");
        QTest::newRow("first") << u"Bridge Kumar"_s << u"9812345601"_s;
        QTest::newRow("second") << u"Bridge Singh"_s << u"9812345602"_s;
        QTest::newRow("third") << u"Bridge Kaur"_s << u"9812345603"_s;
    }

    void newPatientSavedByCtrlS()
    {
        QFETCH(QString, name);
        QFETCH(QString, contact);
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"addNewButton"_s), view_test::scaled(10000));
        QVERIFY(openScreen(u"addNewButton"_s, u"commonAreaPage"_s));
        QVERIFY(settlePages());
        QPointer<QQuickItem> page = visible(u"commonAreaPage"_s);
        QVERIFY(page);
        QVERIFY(keyboardInWindow());
        // With a listener, the bridge hands each key to the accessibility bus and delivers it once the bus has
        // answered: what was typed is in the field before the keyboard moves on.
        for (const auto& [field, value] :
            {std::pair{u"field_memberName"_s, name}, std::pair{u"field_memberFavourName"_s, u"Ram Kumar"_s}}) {
            type(field, value);
            QTRY_COMPARE_WITH_TIMEOUT(view_test::textOf(visible(field)), value, view_test::scaled(5000));
        }
        // Both drop-downs chosen from their open lists.
        for (const auto& [field, choice] :
            {std::pair{u"field_patientCategory"_s, u"General"_s}, std::pair{u"field_cabin"_s, u"Dr. Anil Bansal"_s}}) {
            QQuickItem* box = visible(field);
            QVERIFY2(box, qPrintable(field));
            auto* list = box->property("popup").value<QObject*>();
            QVERIFY(list);
            // Opened from the keyboard, then a row clicked once the list has come in.
            box->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(box->hasActiveFocus());
            QTest::keyClick(window_.get(), Qt::Key_Space);
            // The list has come in (its rows stand where they stay) before a row is clicked.
            QTRY_VERIFY_WITH_TIMEOUT(list->property("opened").toBool(), view_test::scaled(5000));
            QTRY_VERIFY_WITH_TIMEOUT(view_test::findButton(root(), choice), view_test::scaled(5000));
            click(view_test::findButton(root(), choice));
            QTRY_VERIFY_WITH_TIMEOUT(!list->property("visible").toBool(), view_test::scaled(5000));
            QCOMPARE(box->property("currentText").toString(), choice);
        }
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        form->field(u"memberContact"_s)->edit(contact);
        form->field(u"memberDob"_s)->edit(u"1990-01-01"_s);
        form->field(u"memberTehsilHelp"_s)->edit(u"Khanna"_s);
        form->field(u"memberDistrictHelp"_s)->edit(u"Ludhiana"_s);
        for (const auto& [field, value] :
            {std::pair{u"memberPinCode"_s, u"141001"_s}, std::pair{u"memberState"_s, u"Punjab"_s},
                std::pair{u"memberCountry"_s, u"India"_s}, std::pair{u"preferredLanguage"_s, u"HINDI"_s}}) {
            if (form->field(field)->text().isEmpty())
                form->field(field)->edit(value);
        }
        form->field(u"giveAppointment"_s)->edit(false);
        focusOn(visible(u"field_memberFavourName"_s));
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        const bool saved = QTest::qWaitFor(
            [] { return BannerService::instance().message() == u"Patient Registered Successfully"_s; },
            view_test::scaled(10000));
        // A form that saved is gone with its page; one that did not says why.
        QStringList refused;
        for (const FormField* field : saved ? std::vector<FormField*>() : form->fields()) {
            if (!field->errorText().isEmpty())
                refused << field->name() + u": "_s + field->errorText() + u" ["_s + field->text() + u"]"_s;
        }
        QVERIFY2(saved, qPrintable(BannerService::instance().message() + u" | "_s + refused.join(u", "_s)));
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"registerEnquiryPage"_s) && !visible(u"commonAreaPage"_s), view_test::scaled(5000));
        // The form page is torn down after its exit; the program is still here once it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), view_test::scaled(10000));
        QTest::qWait(200);
        QVERIFY(visible(u"registerEnquiryPage"_s));
        BannerService::instance().reset();
        const auto stored = loggedBodies("custom/saveNewMember");
        QVERIFY(!stored.empty());
        QCOMPARE(QString::fromStdString(stored.back().value("memberContact", std::string())), contact);
    }
};

MIVORA_VIEW_TEST_MAIN(AccessibilityBusViewTest)

#include "accessibility_bus_view_test.moc"
