#pragma once
// The keyboard walks' steps: Tab and Shift+Tab to a named item, the menus of the dashboard, signing in and out by
// keys, and after every key the question whether a person sees the focus: the item inside the window and every
// area that clips it, clear of the floating buttons, showing its focus ring (or, in a text field, its cursor).

#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "screen_choice.h"
#include "screen_table.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace view_test {

using namespace Qt::Literals::StringLiterals;

class KeyboardWalk : public AppViewTest {
protected:
    // The window with the focus where it is, in both themes at both sizes, into $MIVORA_SHOTS when it is set.
    void shot(const QString& name)
    {
        view_test::saveShots(*window_, u"walk_"_s + name);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // The index of the row of `list` that holds the focus, -1 for none.
    int rowIndexOf(QQuickItem* list) const
    {
        if (!list)
            return -1;
        QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* item = window_->activeFocusItem(); item; item = item->parentItem()) {
            if (item->parentItem() == content) {
                int index = -1;
                QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, item->x() + 1),
                    Q_ARG(qreal, item->y() + 1));
                return index;
            }
        }
        return -1;
    }

    // Chooses the dashboard's screen of `route` and waits for its page.
    void chooseScreen(const QString& route, const QString& page)
    {
        QVERIFY(backToFirstPage());
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (row.route == route) {
                QVERIFY(screens::chooseOnDashboard(dashboard, row));
                QTRY_VERIFY_WITH_TIMEOUT(screens::hasLoaded(row), 10000);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(page), 10000);
        QVERIFY(settlePages());
        BannerService::instance().reset();
    }

    // The name of the row of `list` that holds the focus.
    QString rowNameOf(QQuickItem* list) const
    {
        QQuickItem* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
        for (QQuickItem* item = window_->activeFocusItem(); item && content; item = item->parentItem()) {
            if (item->parentItem() == content)
                return item->objectName();
        }
        return {};
    }

    // The sign-in page filled and sent by keys, the dashboard up.
    void signInByKeys(const QString& user)
    {
        QTRY_VERIFY(visible(u"loginPage"_s));
        QVERIFY(settlePages());
        QQuickItem* master = visible(u"masterContactInput"_s);
        QVERIFY(master);
        if (master->property("text").toString().isEmpty()) {
            QTRY_COMPARE(focusedName(), u"masterContactInput"_s);
            typeText(QString::fromLatin1(build_settings::demoContact));
        } else {
            QVERIFY(tabWalk(u"input_loginUserName"_s, 6));
        }
        QVERIFY(tabWalk(u"input_loginUserName"_s, 6));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(user);
        QVERIFY(tabWalk(u"input_loginPassword"_s, 2));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(QString::fromLatin1(build_settings::demoPassword));
        QVERIFY(tabWalk(u"rmButtonControl"_s, 4));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/dashboard"_s, 10000);
        QVERIFY(view_test::dashboardLoaded(window_.get()));
        QVERIFY(settlePages());
        view_test::quietNotices();
        BannerService::instance().reset();
    }

    // Settings, "Logout", confirmed: the sign-in page.
    void signOutByKeys()
    {
        QVERIFY(tabWalk(u"settingsButton"_s, 120));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"logoutOption"_s), 5000);
        QVERIFY(tabWalk(u"logoutOption"_s, 20));
        press(Qt::Key_Space);
        if (QTest::qWaitFor([this] { return visible(u"confirmAction"_s) != nullptr; }, 2000)) {
            QTRY_COMPARE(focusedName(), u"confirmAction"_s);
            press(Qt::Key_Return);
        }
        // Signed out, the walkthrough shows first: Enter turns its pages, the last one's "Get Started" included.
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginPage"_s) || visible(u"walkthroughNext"_s), 10000);
        for (int page = 0; page < 8 && !visible(u"loginPage"_s); ++page) {
            QVERIFY(settlePages());
            QVERIFY2(showsSoon(), qPrintable(problem()));
            press(Qt::Key_Return);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginPage"_s), 10000);
        QVERIFY(settlePages());
        QVERIFY(settlePopups());
    }

    // The entry of the page named `page` in the top tabs or the side menu (by its title), reached by Tab and
    // opened with Enter.
    void goByMenu(const QString& page)
    {
        if (visible(page))
            return;
        QString title;
        for (const auto& [name, shown] :
            {std::pair{u"registerEnquiryPage"_s, u"Register/Enquiry"_s}, std::pair{u"clinicOpdPage"_s, u"Clinic OPD"_s},
                std::pair{u"cabinPage"_s, u"Cabin"_s}, std::pair{u"clinicPaymentPage"_s, u"Payments"_s},
                std::pair{u"clinicPharmacyPage"_s, u"Pharmacy"_s}, std::pair{u"clinicPrintPage"_s, u"Print & Share"_s},
                std::pair{u"opdRegisterPage"_s, u"OPD Register"_s}, std::pair{u"generalNotesPage"_s, u"Notes"_s},
                std::pair{u"materiaMedicaPage"_s, u"Materia Medica"_s},
                std::pair{u"medicinePatientPage"_s, u"Medicine & Patient"_s},
                std::pair{u"loginControlsPage"_s, u"Login Controls"_s}}) {
            if (name == page)
                title = shown;
        }
        QStringList seen;
        QString entry;
        for (QQuickItem* item : entries(root())) {
            const QString shown = QQmlProperty::read(item, u"Accessible.name"_s, qmlContext(item)).toString();
            seen << item->objectName() + u"="_s + shown;
            if (shown == title)
                entry = item->objectName();
        }
        QVERIFY2(!entry.isEmpty(), qPrintable(page + u" among "_s + seen.join(u", "_s)));
        QVERIFY(tabWalk(entry, 120));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(page), 5000);
        QVERIFY(settlePages());
    }
    static QList<QQuickItem*> entries(QQuickItem* item)
    {
        QList<QQuickItem*> out;
        if (!item->isVisible())
            return out;
        if (item->objectName().startsWith(u"sideRow_"_s) || item->objectName().startsWith(u"topTab"_s))
            out << item;
        for (QQuickItem* child : item->childItems())
            out << entries(child);
        return out;
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window_.get(), Qt::Key(key), modifiers);
    }

    // Tab until the focus is on the item named `name`, at most `limit` times; every stop on the way shows.
    [[nodiscard]] bool tabWalk(const QString& name, int limit, bool prefix = false)
    {
        for (int i = 0; i <= limit; ++i) {
            // Where a page starts with the focus on itself, the first Tab reaches its first stop.
            QQuickItem* start = window_->activeFocusItem();
            if (i > 0 || (start && start->activeFocusOnTab())) {
                if (!QTest::qWaitFor([this] { return shows(); }, view_test::scaled(3000))) {
                    qWarning("on the way to %s: %s", qPrintable(name), qPrintable(problem()));
                    return false;
                }
            }
            if (prefix ? focusedName().startsWith(name) : focusedName() == name)
                return true;
            QTest::keyClick(window_.get(), Qt::Key_Tab);
        }
        qWarning("Tab never reached %s; focus on %s", qPrintable(name), qPrintable(focusedName()));
        return false;
    }

    // Shift+Tab until the focus is on the item named `name`, at most `limit` times; every stop on the way shows.
    [[nodiscard]] bool backtabWalk(const QString& name, int limit)
    {
        for (int i = 0; i <= limit; ++i) {
            if (!showsSoon()) {
                qWarning("on the way back to %s: %s", qPrintable(name), qPrintable(problem()));
                return false;
            }
            if (focusedName() == name)
                return true;
            QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        }
        qWarning("Shift+Tab never reached %s; focus on %s", qPrintable(name), qPrintable(focusedName()));
        return false;
    }
    // The focus shows now, or once the window has laid out and scrolled to it.
    bool shows() { return problem().isEmpty(); }
    [[nodiscard]] bool showsSoon()
    {
        return QTest::qWaitFor([this] { return shows(); }, view_test::scaled(3000)) || shows();
    }

    // What keeps a person from seeing the focus, empty when they see it.
    QString problem()
    {
        QQuickItem* item = window_->activeFocusItem();
        if (!item || item == window_->contentItem())
            return u"no item has the focus"_s;
        const QString name = focusedName();
        if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
            return name + u" is not shown"_s;
        const QRectF shape = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const auto within = [&shape](const QRectF& area) {
            // A field taller than the area shows at least its first lines.
            if (shape.height() > area.height())
                return shape.top() >= area.top() - 1 && shape.top() + 24 <= area.bottom();
            return shape.top() >= area.top() - 1 && shape.bottom() <= area.bottom() + 1
                && shape.left() >= area.left() - 1 && shape.right() <= area.right() + 1;
        };
        if (!within(QRectF(0, 0, window_->width(), window_->height())))
            return name + u" lies outside the window"_s;
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (up->clip() && !within(up->mapRectToScene(QRectF(0, 0, up->width(), up->height()))))
                return name + u" is scrolled out of "_s
                    + (up->objectName().isEmpty() ? u"its area"_s : up->objectName());
        }
        // Nothing floats over it: the list keeps its rows clear of the floating button. A menu or a dialog is drawn
        // above the button.
        bool inPopup = false;
        for (QQuickItem* up = item; up && !inPopup; up = up->parentItem())
            inPopup = up->inherits("QQuickPopupItem");
        for (const QString& floating :
            inPopup ? QStringList() : QStringList{u"addNewButton"_s, u"filterFloatingButton"_s}) {
            QQuickItem* button = visible(floating);
            if (button && button != item && !button->isAncestorOf(item)
                && button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).intersects(shape))
                return name + u" lies under the floating button"_s;
        }
        // A text field shows its focus itself: its cursor, or the accent line of a field that only opens a picker.
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            return item->property("cursorVisible").toBool() || item->property("readOnly").toBool()
                ? QString()
                : name + u" shows no cursor"_s;
        if (item->inherits("QQuickComboBox") && item->property("visualFocus").toBool())
            return {}; // the drop-down draws its own focus
        if (item->inherits("QQuickMenuItem"))
            return item->property("highlighted").toBool() ? QString() : name + u" is not highlighted"_s;
        for (QQuickItem* ring : rings(item)) {
            if (ring->isVisible() && ring->opacity() > 0)
                return {};
        }
        // A control's reason says how the focus came: a ring is only drawn for the keyboard's.
        const QVariant reason = item->property("focusReason");
        return name + u" shows no focus ring"_s
            + (reason.isValid() ? u" (focus reason %1)"_s.arg(reason.toInt()) : QString());
    }
    static QList<QQuickItem*> rings(QQuickItem* item)
    {
        QList<QQuickItem*> out;
        if (item->objectName() == u"focusRing"_s)
            out << item;
        for (QQuickItem* child : item->childItems())
            out << rings(child);
        return out;
    }
};

} // namespace view_test
