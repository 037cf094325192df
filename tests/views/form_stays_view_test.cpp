// What a person reads and clicks on a form stays where it is, at 1280x720 and 1366x768 in both themes, against the
// stand-in's demo clinic over HTTP:
// - a bill whose reply was lost and whose paid amount was then changed takes back what is stored and says what was
//   not saved: under the field, scrolled whole into view, and in the banner, both still there seconds later and
//   gone after an edit of the field; nothing on the form moves as the words come and go;
// - a click and a double click on a field that shows (the prescription's discount, the lowest field in view of the
//   registration, repeat and bill forms) move nothing and leave the keyboard in the field; a field cut by the
//   area's edge moves into view only after the second click of a double click, by the least scroll.
// With MIVORA_SHOTS set to a folder, the bill's words are saved there as PNGs in both themes at 1280x720 and
// 1920x1080.

#include "cover_checks.h"
#include "form_waits.h"
#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "fault_proxy.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "cabin_controller.h"
#include "clinic_payment_controller.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "not_saved_notice.h"
#include "prescription_controller.h"
#include "record_rows.h"
#include "register_enquiry_controller.h"
#include "storage_utils.h"
#include "theme.h"

#include <QDate>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;
using view_test::findVisible;
using view_test::flickAround;
using view_test::sceneRect;
using view_test::textOf;

namespace {

qreal contentY(const QQuickItem* flick)
{
    return flick->property("contentY").toReal();
}

// The enabled text fields of a form shown in `item`; with `lines`, the multi-line ones too.
void textFields(QQuickItem* item, QList<QQuickItem*>& fields, bool lines = false)
{
    if (!item->isVisible())
        return;
    const bool text = item->inherits("QQuickTextInput") || (lines && item->inherits("QQuickTextEdit"));
    // A read-only box (a date shown as text) takes no typing.
    if (text && item->isEnabled() && !item->property("readOnly").toBool() && item->objectName().startsWith(u"field_"_s))
        fields << item;
    for (QQuickItem* child : item->childItems())
        textFields(child, fields, lines);
}

// The place of each form cell on the form's content, by name.
std::map<QString, QPointF> cellPlaces(QQuickItem* content)
{
    std::map<QString, QPointF> places;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName().startsWith(u"formCell_"_s) && item->isVisible())
            places[item->objectName()] = item->mapToItem(content, QPointF(0, 0));
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(content);
    return places;
}

} // namespace

class FormStaysViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        openByTopTabs(u"registerEnquiryPage"_s);
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(!register_.isLoadingTab1() && register_.tab1Data()->count() > 5, 10000);
        const auto rows = register_.tab1Data()->records<mivora::MemberInfo>();
        patients_.assign(rows.begin(), rows.end());
    }

    void init()
    {
        view_test::quietNotices();
        BannerService::instance().reset();
    }

    void cleanupTestCase()
    {
        app_config::setApiBase(server_->baseUrl());
        Theme::instance().setDark(false);
        stopApp();
    }

    void theWordsOfWhatWasNotSavedShowWholeAndStay_data() { view_test::addSizesAndThemes(); }
    void theWordsOfWhatWasNotSavedShowWholeAndStay()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QVERIFY(backToFirstPage());
        useSize(size, dark);
        // A patient of its own for each row: the row's first Save stores a payment.
        FormModel* form = openBill(1 + billRow_++);
        QVERIFY(form);
        QQuickItem* flick = visible("commonAreaFlick");
        QVERIFY(flick);
        auto& global = ControllerRegistry::instance().find<GlobalController>();

        FaultProxy proxy(server_->port());
        app_config::setApiBase(proxy.baseUrl());
        form->field(u"paidAmount"_s)->edit(u"300"_s);
        proxy.breakRequests("custom/prescriptionPayment", FaultProxy::Fault::LoseReply);
        click(visible("commonAreaSave"));
        QTRY_VERIFY_WITH_TIMEOUT(proxy.broken() == 1 && !global.isSaving(), 15000);
        proxy.heal();
        QVERIFY(visible("commonAreaPage"));
        BannerService::instance().reset();

        // The paid amount changed; the bill of the long prescription scrolled so that the line under the field is
        // cut by the area's edge.
        form->field(u"paidAmount"_s)->edit(u"350"_s);
        QQuickItem* paid = visible("field_paidAmount");
        QQuickItem* room = visible("fieldMessageRoom_paidAmount");
        QVERIFY(paid && room);
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const QRectF line = room->mapRectToItem(content, QRectF(0, 0, room->width(), room->height()));
        flick->setProperty("contentY", line.center().y() - flick->height());
        QTest::qWait(100);
        QVERIFY(sceneRect(paid).bottom() <= sceneRect(flick).bottom());
        QVERIFY2(!sceneRect(flick).contains(sceneRect(room)), "the line under the paid amount is not cut");
        const auto places = cellPlaces(content);
        QVERIFY(places.size() > 8);

        QQuickItem* save = visible("commonAreaSave");
        click(save);
        const QString told = u"Stored: \u20b9300.00. Your \u20b9350.00 was not saved."_s;
        const QString summary
            = u"Saved Before Your Change. Stored: Paid Amount \u20b9300.00. Your \u20b9350.00 was not saved."_s;
        QTRY_COMPARE_WITH_TIMEOUT(errorText(u"paidAmount"_s), told, 15000);
        QCOMPARE(form->field(u"paidAmount"_s)->text(), u"300"_s);

        // The message line lies whole in the window, in the form's area and clear of the bar and the Save button.
        QQuickItem* message = visible("fieldError_paidAmount");
        QVERIFY(message);
        const auto wholeInView = [&] {
            const QRectF line = sceneRect(message);
            return sceneRect(flick).contains(line) && QRectF(QPointF(0, 0), window_->size()).contains(line)
                && !line.intersects(sceneRect(save));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(wholeInView(), "the message line is not whole in view", 5000);
        QVERIFY(!sceneRect(message).intersects(
            sceneRect(visible("commonAreaPage")->property("header").value<QQuickItem*>())));
        QVERIFY(cellPlaces(content) == places);
        // The keyboard stays where Save left it.
        QVERIFY(!paid->hasActiveFocus());

        // The banner comes after the refusal's and stays with the words under the field.
        QTRY_COMPARE_WITH_TIMEOUT(text(u"bannerMessage"_s), summary, 8000);
        QVERIFY(view_test::bannerStaysPastAnother(window_.get(), summary));
        QCOMPARE(text(u"bannerMessage"_s), summary);
        QVERIFY(visible("bannerArea"));
        QCOMPARE(errorText(u"paidAmount"_s), told);
        QVERIFY(wholeInView());
        // The shots lay the form out at other sizes: it comes back where it was.
        const qreal shownAt = contentY(flick);
        view_test::keepShots(*window_, u"bill_not_saved"_s);
        flick->setProperty("contentY", shownAt);
        QTRY_VERIFY(wholeInView());

        // An edit of the field takes the words away, there and in the banner; nothing moves.
        const qreal at = contentY(flick);
        click(paid);
        QTRY_VERIFY(paid->hasActiveFocus());
        view_test::selectAllAndType(window_.get(), u"320"_s);
        QTRY_VERIFY(errorText(u"paidAmount"_s).isEmpty());
        QTRY_VERIFY(!visible("bannerArea"));
        QCOMPARE(BannerService::instance().heldCount(), 0);
        QCOMPARE(contentY(flick), at);
        QVERIFY(cellPlaces(content) == places);

        // Told again and then left: the words go with the form.
        app_config::setApiBase(server_->baseUrl());
        FormField* paidField = form->field(u"paidAmount"_s);
        paidField->tell(told);
        NotSavedNotice::show(*form, u"Saved Before Your Change"_s, {{paidField, told, summary}});
        QCOMPARE(BannerService::instance().heldCount(), 1);
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!visible("commonAreaPage"), 5000);
        QTRY_COMPARE(BannerService::instance().heldCount(), 0);
    }

    void aClickOnAFieldThatShowsMovesNothing_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        for (const char* form : {"registration", "repeat", "bill", "prescription"}) {
            for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
                for (const bool dark : {false, true}) {
                    QTest::addRow("%s %dx%d %s", form, size.width(), size.height(), dark ? "dark" : "light")
                        << QString::fromLatin1(form) << size << dark;
                }
            }
        }
    }
    void aClickOnAFieldThatShowsMovesNothing()
    {
        QFETCH(QString, form);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QVERIFY(backToFirstPage());
        useSize(size, dark);
        QQuickItem* field = nullptr;
        if (form == u"prescription"_s) {
            const QString name = openQueueAsItsDoctor();
            QVERIFY(!name.isEmpty());
            click(visible(u"cabinRow_"_s + name), 300);
            QTRY_VERIFY_WITH_TIMEOUT(visible("prescriptionPage"), 5000);
            auto& page = ControllerRegistry::instance().find<PrescriptionController>();
            QTRY_VERIFY_WITH_TIMEOUT(!page.isPageLoading() && page.canSave(), 10000);
            QTest::qWait(300);
            QVERIFY(settlePages());
            field = visible("field_discount");
        } else {
            if (form == u"registration"_s) {
                openByTopTabs(u"registerEnquiryPage"_s);
                QTRY_VERIFY_WITH_TIMEOUT(visible("addNewButton"), 10000);
                click(visible("addNewButton"));
            } else if (form == u"repeat"_s) {
                openByTopTabs(u"registerEnquiryPage"_s);
                auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
                QTRY_VERIFY_WITH_TIMEOUT(!register_.isLoadingTab1() && register_.tab1Data()->count() > 0, 10000);
                QVERIFY(billedVisit(0));
                register_.rowAction(0, u"Repeat"_s);
            } else {
                QVERIFY(openBill(0));
            }
            QTRY_VERIFY_WITH_TIMEOUT(visible("commonAreaPage"), 10000);
            QVERIFY(settlePages());
            if (form != u"registration"_s)
                QVERIFY(view_test::figuresCameIn(window_.get())); // the repeat's and the bill's
            field = lowestWholeField(visible("commonAreaFlick"));
        }
        QVERIFY(field);
        QQuickItem* flick = flickAround(field);
        QVERIFY(flick);
        QTest::mouseMove(window_.get(), QPoint(window_->width() / 2, 12));
        BannerService::instance().reset();

        // Shown whole: a click, then a double click, and the form stays; the keyboard is in the field.
        const qreal start = contentY(flick);
        const QPoint at = (sceneRect(field).topLeft() + QPointF(24, field->height() / 2)).toPoint();
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
        QCOMPARE(contentY(flick), start);
        QTest::mouseDClick(window_.get(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
        QCOMPARE(contentY(flick), start);
        QVERIFY2(field->hasActiveFocus(), qPrintable(focusedName()));
        typeText(u"7"_s);
        QVERIFY2(textOf(field).contains(u'7'), qPrintable(textOf(field)));

        // Cut by the area's bottom edge: the two clicks of a double click land on it where it stood, and then it
        // moves into view, the least that shows it.
        QStyleHints* hints = QGuiApplication::styleHints();
        const int interval = hints->mouseDoubleClickInterval();
        hints->setMouseDoubleClickInterval(view_test::scaled(2000)); // a busy machine's pause between the clicks
        QQuickItem* cut = cutField(flick);
        if (cut) {
            const qreal before = contentY(flick);
            const qreal hidden = sceneRect(cut).bottom() - sceneRect(flick).bottom();
            QVERIFY(hidden > 0);
            const QPoint on = (sceneRect(cut).topLeft() + QPointF(24, 6)).toPoint();
            QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, on);
            QTest::qWait(100);
            QCOMPARE(contentY(flick), before);
            QVERIFY(cut->hasActiveFocus());
            QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, on);
            QTest::qWait(100);
            QCOMPARE(contentY(flick), before);
            QTRY_VERIFY_WITH_TIMEOUT(sceneRect(flick).contains(sceneRect(cut)), view_test::scaled(6000));
            const qreal moved = contentY(flick) - before;
            QVERIFY2(moved <= hidden + 8 + flick->property("bottomMargin").toReal() + 1,
                qPrintable(u"moved %1 for %2 hidden"_s.arg(moved).arg(hidden)));
            QVERIFY(cut->hasActiveFocus());
            typeText(u"7"_s);
            QVERIFY2(textOf(cut).contains(u'7'), qPrintable(textOf(cut)));
        }
        hints->setMouseDoubleClickInterval(interval);
        if (!cut)
            qInfo("%s: the whole form shows; no field is cut by its edge", qPrintable(form));

        Navigator::instance().back();
        QVERIFY(settlePages());
    }

private:
    std::vector<mivora::MemberInfo> patients_;
    std::map<int, std::string> visits_;
    int billRow_ = 0;

    // The cabin's queue, with the doctor of its first visit signed in in place of the owner (only a doctor opens a
    // queued visit): the visit's patient once the row shows; empty when it does not.
    QString openQueueAsItsDoctor()
    {
        const QString name = openCabinQueue();
        auto& cabin = ControllerRegistry::instance().find<CabinController>();
        if (name.isEmpty() || cabin.canOpenVisit())
            return name;
        if (!signInQueuedVisitsDoctor())
            return {};
        const bool ready = QTest::qWaitFor(
            [&] {
                return visible(u"cabinRow_"_s + name) != nullptr;
            },
            view_test::scaled(10000));
        return ready && settlePages() ? name : QString();
    }

    // A checked-out visit of the register's patient `index`, three days ago, to bill and to repeat. Its long note
    // makes the bill longer than the window.
    bool billedVisit(int index)
    {
        if (visits_.count(index))
            return true;
        if (index >= int(patients_.size()))
            return false;
        const mivora::MemberInfo& patient = patients_[std::size_t(index)];
        const std::string note
            = u"Take the drops in half a cup of water after meals, morning and evening. "_s.repeated(6).toStdString();
        const server_test::Json data{{"patient", patient.id.str()},
            {"patientCategory", patient.patientCategory.id.str()}, {"cabin", patient.cabin.str()}, {"entryType", "en"},
            {"appointDate", QDate::currentDate().addDays(-3).toString(Qt::ISODate).toStdString()},
            {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}, {"vialMedicine", "Arnica Q"}, {"vialDays", 14},
            {"sachitMedicine", "Sulphur 30"}, {"noOfSachit", "4"}, {"appNote", note}};
        const server_test::HttpReply visit = client_->insertVisit(data, token_, "demo_clinic");
        if (visit.status != 200)
            return false;
        visits_[index] = visit.data()["_id"].get<std::string>();
        return true;
    }

    // The bill of the visit of patient `index`, open on the common form page; null when it does not open.
    FormModel* openBill(int index)
    {
        if (!billedVisit(index) || !openScreen(u"topTab3"_s, u"clinicPaymentPage"_s))
            return nullptr;
        auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
        const std::string wanted = visits_[index];
        const bool listed = QTest::qWaitFor(
            [&] {
                const auto rows = payments.tab1Data()->records<mivora::Appointment>();
                return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.id == wanted; });
            },
            view_test::scaled(10000));
        if (!listed)
            return nullptr;
        common_utils::prepareInputForm(&payments, u"EDIT"_s, QString::fromStdString(wanted));
        if (!QTest::qWaitFor([&] { return visible("commonAreaPage") != nullptr; }, view_test::scaled(10000))
            || !settlePages())
            return nullptr;
        return view_test::figuresCameIn(window_.get()) ? common_utils::openForm() : nullptr;
    }

    // The enabled text field that shows whole lowest in `flick`, clear of the Save button.
    QQuickItem* lowestWholeField(QQuickItem* flick) const
    {
        if (!flick)
            return nullptr;
        QList<QQuickItem*> fields;
        textFields(flick, fields);
        QQuickItem* lowest = nullptr;
        for (QQuickItem* field : fields) {
            const QRectF rect = sceneRect(field);
            if (!sceneRect(flick).contains(rect) || rect.intersects(sceneRect(visible("commonAreaSave"))))
                continue;
            if (!lowest || rect.bottom() > sceneRect(lowest).bottom())
                lowest = field;
        }
        return lowest;
    }

    // A text field below the middle of `flick`, the area scrolled so that its top half shows at the area's bottom
    // edge; null when the whole form shows.
    QQuickItem* cutField(QQuickItem* flick) const
    {
        QList<QQuickItem*> fields;
        textFields(flick, fields, true);
        std::sort(fields.begin(), fields.end(),
            [](const QQuickItem* a, const QQuickItem* b) { return sceneRect(a).top() < sceneRect(b).top(); });
        const qreal end = flick->property("originY").toReal() + flick->property("contentHeight").toReal()
            + flick->property("bottomMargin").toReal() - flick->height();
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* field : fields) {
            const QRectF shape = field->mapRectToItem(content, QRectF(0, 0, field->width(), field->height()));
            const qreal wanted = shape.top() + shape.height() / 2 - flick->height();
            if (shape.top() < contentY(flick) + flick->height() / 2 || wanted <= 0 || wanted > end)
                continue;
            flick->setProperty("contentY", wanted);
            QTest::qWait(50);
            return field;
        }
        return nullptr;
    }
};

MIVORA_VIEW_TEST_MAIN(FormStaysViewTest)

#include "form_stays_view_test.moc"
