// The card lists of the demo clinic open with their rows one under another: Notes, Materia Medica and both tabs
// of Medicine & Patient, opened by mouse and by keyboard at 1366x768 and 1920x1080. No two rows shown overlap and
// every text of a row lies within its row; no part of a row is drawn through a layer (a card's texture kept an
// old picture of it, drawn over its neighbours until the list was built again).

#include "server_harness.h"
#include "view_fixture.h"

#include "controller_registry.h"
#include "medicine_patient_controller.h"
#include "theme.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class ListRowsViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer(view_test::demoClinic()));
        QVERIFY(signInToDemo());
        // Texts long enough to wrap to their three lines at both sizes, beside short ones.
        const std::string lengthy = "Order 30C and 200C vials of the polychrests, check the dispensing stock twice, "
                                    "label the new shelf, count the sachets and the globules, and write down what "
                                    "ran short this week so that the next order covers the camp on Sunday as well; "
                                    "ask the supplier about the price of the larger bottles.";
        for (int i = 0; i < 6; ++i) {
            QVERIFY(!added("GeneralNote",
                {{"noteTitle", "Long note " + std::to_string(i)}, {"noteBody", lengthy.substr(0, 80 + 60 * i)}})
                         .empty());
            QVERIFY(!added("MedicineInfo",
                {{"valueType", "CABIN MEDICINE"}, {"valueName", "Zincum " + std::to_string(i)},
                    {"cabinDataAbbreviation", "ZN" + std::to_string(i)},
                    {"materiaRemarks", lengthy.substr(0, 80 + 60 * i)}})
                         .empty());
        }
        const QString error = launch(u"Notes"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
    }

    void cleanupTestCase() { stopApp(); }

    void rowsDoNotOverlap_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("sideRow");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("rowPrefix");
        QTest::addColumn<bool>("byKeys");
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            const QString at = u" %1x%2"_s.arg(size.width()).arg(size.height());
            for (const bool byKeys : {false, true}) {
                const QString how = byKeys ? u" keys"_s : u" mouse"_s;
                QTest::addRow("%s", qPrintable(u"notes"_s + at + how))
                    << size << u"Notes"_s << u"generalNotesPage"_s << 0 << u"noteRow_"_s << byKeys;
                QTest::addRow("%s", qPrintable(u"materia medica"_s + at + how))
                    << size << u"Materia Medica"_s << u"materiaMedicaPage"_s << 0 << u"materiaRow_"_s << byKeys;
                QTest::addRow("%s", qPrintable(u"medicine values"_s + at + how))
                    << size << u"Medicine & Patient"_s << u"medicinePatientPage"_s << 0 << u"valueRow_"_s << byKeys;
                QTest::addRow("%s", qPrintable(u"patient categories"_s + at + how))
                    << size << u"Medicine & Patient"_s << u"medicinePatientPage"_s << 1 << u"categoryRow_"_s << byKeys;
            }
        }
    }

    // Each list is opened afresh (from another screen) and read as soon as its rows are built, then again after the
    // window changes size, after the theme changes, and at each row Tab reaches down the list.
    void rowsDoNotOverlap()
    {
        QFETCH(QSize, size);
        QFETCH(QString, sideRow);
        QFETCH(QString, page);
        QFETCH(int, tab);
        QFETCH(QString, rowPrefix);
        QFETCH(bool, byKeys);
        QVERIFY(backToFirstPage());
        window_->resize(size);
        QTRY_COMPARE(window_->width(), size.width());
        open(u"OPD Register"_s, u"opdRegisterPage"_s, false);
        open(sideRow, page, byKeys);
        if (page == u"medicinePatientPage"_s) {
            auto& controller = ControllerRegistry::instance().find<MedicinePatientController>();
            if (controller.selectedTab() != tab)
                click(visible(u"tabButton%1"_s.arg(tab + 1)));
            QTRY_COMPARE(controller.selectedTab(), tab);
        }
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (list = visible(u"rowsTab%1"_s.arg(tab + 1))) && !rows(list, rowPrefix).isEmpty(), 10000);
        QVERIFY(settleBuilt());
        QVERIFY2(rows(list, rowPrefix).size() > 1, "the list shows fewer than two rows");
        QStringList faults = overlaps(list, rowPrefix);

        window_->resize(size.width() == 1366 ? QSize(1920, 1080) : QSize(1366, 768));
        QVERIFY(settleBuilt());
        faults << overlaps(list, rowPrefix);
        Theme::instance().setDark(!Theme::instance().dark());
        QVERIFY(settleBuilt());
        faults << overlaps(list, rowPrefix);
        Theme::instance().setDark(false);

        // The rows' stops one after another: the list scrolls and builds the rows further on.
        QQuickItem* first = view_test::findVisible(rows(list, rowPrefix).constFirst(), u"listTrailingIcon"_s);
        QVERIFY(first);
        first->forceActiveFocus(Qt::TabFocusReason);
        const int count = list->property("count").toInt();
        for (int i = 1; i < count && isWithin(window_->activeFocusItem(), list); ++i) {
            QTest::keyClick(window_.get(), Qt::Key_Tab);
            QVERIFY(settleBuilt());
            faults << overlaps(list, rowPrefix);
        }
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
    }

private:
    // The screen `page` from its side row, by a click or by Tab and Enter.
    void open(const QString& sideRow, const QString& page, bool byKeys)
    {
        QQuickItem* entry = visible(u"sideRow_"_s + sideRow);
        QVERIFY2(entry, qPrintable(sideRow));
        if (byKeys) {
            QVERIFY(tabUntil(u"sideRow_"_s + sideRow, 80));
            QTest::keyClick(window_.get(), Qt::Key_Return);
        } else {
            click(entry);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(page), 5000);
    }

    // The rows of `list` a person sees: named with the prefix, shown, and within the list's height.
    static QList<QQuickItem*> rows(QQuickItem* list, const QString& prefix)
    {
        auto* content = list->property("contentItem").value<QQuickItem*>();
        const QRectF area = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        QList<QQuickItem*> out;
        for (QQuickItem* child : content->childItems()) {
            if (child->isVisible() && child->height() > 0 && child->objectName().startsWith(prefix)
                && area.intersects(sceneRect(child)))
                out << child;
        }
        return out;
    }

    static QRectF sceneRect(const QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Two rows over each other, or a row's text outside its row.
    static QStringList overlaps(QQuickItem* list, const QString& prefix)
    {
        QStringList faults;
        const QList<QQuickItem*> shown = rows(list, prefix);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QRectF a = sceneRect(shown[i]);
            for (qsizetype j = i + 1; j < shown.size(); ++j) {
                const QRectF both = a.intersected(sceneRect(shown[j]));
                if (both.height() > 0.5 && both.width() > 0.5)
                    faults << shown[i]->objectName() + u" and "_s + shown[j]->objectName()
                            + u" overlap by %1 px"_s.arg(both.height());
            }
            for (const QString& kind : layered(shown[i]))
                faults << shown[i]->objectName() + u" draws a "_s + kind + u" through a layer"_s;
            for (QQuickItem* text : texts(shown[i])) {
                const QRectF t = sceneRect(text);
                if (t.top() < a.top() - 0.5 || t.bottom() > a.bottom() + 0.5)
                    faults << u"\""_s + text->property("text").toString() + u"\" reaches out of "_s
                            + shown[i]->objectName()
                            + u" (%1..%2 in %3..%4)"_s.arg(t.top()).arg(t.bottom()).arg(a.top()).arg(a.bottom());
            }
        }
        return faults;
    }

    static bool isWithin(const QQuickItem* item, const QQuickItem* area)
    {
        for (; item; item = item->parentItem()) {
            if (item == area)
                return true;
        }
        return false;
    }

    // The items under `item` drawn through a layer: a texture of their own that can keep an old picture of the
    // row over its neighbours.
    static QStringList layered(QQuickItem* item)
    {
        QStringList out;
        for (QQuickItem* child : item->childItems()) {
            if (!child->isVisible())
                continue;
            const auto* layer = child->property("layer").value<QObject*>();
            if (layer && layer->property("enabled").toBool())
                out << QString::fromLatin1(child->metaObject()->className());
            out << layered(child);
        }
        return out;
    }

    // The shown texts under `item`.
    static QList<QQuickItem*> texts(QQuickItem* item)
    {
        QList<QQuickItem*> out;
        for (QQuickItem* child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->inherits("QQuickText") && !child->property("text").toString().isEmpty())
                out << child;
            out << texts(child);
        }
        return out;
    }
};

MIVORA_VIEW_TEST_MAIN(ListRowsViewTest)

#include "list_rows_view_test.moc"
