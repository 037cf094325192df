#pragma once

// What the screen-reader tests share: the real application in a real X window with its accessibility bridge on
// at-spi2-core's bus (see under_accessibility_bus.sh), this test registered with the bus for focus changes as a
// screen reader is, so that the bridge reports every item shown, hidden and focused; and the steps of a person at
// a form there. Under that listener the bridge hands each key to the bus and delivers it once the bus has
// answered, so each step waits for what the key did before the next key.

#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QPointer>
#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace view_test {

class BusViewTest : public AppViewTest {
protected:
    // Registers with the accessibility bus as a screen reader does; empty when done, else what went wrong.
    [[nodiscard]] QString listen()
    {
        using namespace Qt::Literals::StringLiterals;
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, scaled(10000)))
            return u"the accessibility bridge never came on"_s;
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
        if (!address.isValid())
            return address.error().message();
        reader_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address.value(), u"reader"_s));
        if (!reader_->isConnected())
            return u"no connection to the accessibility bus"_s;
        QDBusMessage listen = QDBusMessage::createMethodCall(u"org.a11y.atspi.Registry"_s,
            u"/org/a11y/atspi/registry"_s, u"org.a11y.atspi.Registry"_s, u"RegisterEvent"_s);
        listen << u"object:state-changed:focused"_s << QStringList() << QString();
        const QDBusMessage registered = reader_->call(listen);
        return registered.type() == QDBusMessage::ReplyMessage ? QString() : registered.errorMessage();
    }

    void stopListening()
    {
        if (reader_)
            QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
        reader_.reset();
    }

    // Keys go to the window that has the keyboard.
    [[nodiscard]] bool keyboardInWindow()
    {
        window_->requestActivate();
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window_.get(); }, scaled(5000));
    }

    // `key` pressed, then waits until `done` holds; false when it never does.
    template <typename Done>
    [[nodiscard]] bool keyUntil(Qt::Key key, Done done, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window_.get(), key, modifiers);
        return QTest::qWaitFor(done, scaled(5000));
    }

    // Typed into the item with the keyboard, which then shows `value` (it held nothing before).
    [[nodiscard]] bool typeInto(const QString& field, const QString& value)
    {
        QQuickItem* item = visible(field);
        if (!item || !item->hasActiveFocus())
            return false;
        typeText(value);
        return QTest::qWaitFor([&] { return textOf(item) == value; }, scaled(5000));
    }

    // Ctrl+S, and the banner says `saved`; the banner's words when it says something else or nothing.
    [[nodiscard]] QString saveByCtrlS(const QString& saved)
    {
        BannerService::instance().reset();
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        if (QTest::qWaitFor([&] { return BannerService::instance().message() == saved; }, scaled(10000)))
            return {};
        return QStringLiteral("the banner said \"%1\"").arg(BannerService::instance().message());
    }

    // Ctrl+S on the form page `form`, which then leaves the stack saved; what the banner said when it stays.
    [[nodiscard]] QString formSavedByCtrlS(const QPointer<QQuickItem>& form)
    {
        BannerService::instance().reset();
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        if (QTest::qWaitFor([&] { return form.isNull() || !form->isVisible(); }, scaled(10000)))
            return {};
        return QStringLiteral("the form stays; the banner said \"%1\"").arg(BannerService::instance().message());
    }

    // Clicks the gear button and, once its drawer has come in, its entry `option`.
    [[nodiscard]] bool chooseSetting(const QString& option)
    {
        // The gear shows again a while after the last form has gone.
        QQuickItem* gear = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (gear = visible(QStringLiteral("settingsButton"))) != nullptr; }, scaled(5000)))
            return false;
        click(gear);
        if (!QTest::qWaitFor([&] { return visible(option) != nullptr; }, scaled(5000)) || !settleOpenPopup())
            return false;
        click(visible(option));
        return true;
    }

    // The page (or dialog) `gone` is torn down once it has left (none: what was torn down hidden), and the program
    // is still here after: its window draws a frame of the page beneath, `beneath`.
    [[nodiscard]] bool outlives(const QPointer<QQuickItem>& gone, const QString& beneath)
    {
        if (!QTest::qWaitFor([&] { return gone.isNull(); }, scaled(10000))) {
            qWarning("%s was never torn down", qPrintable(beneath));
            return false;
        }
        QSignalSpy frames(window_.get(), &QQuickWindow::frameSwapped);
        window_->update();
        if (!frames.wait(scaled(5000)))
            return false;
        if (!QTest::qWaitFor([&] { return visible(beneath) != nullptr; }, scaled(5000))) {
            qWarning("%s does not show; the route is %s", qPrintable(beneath),
                qPrintable(Navigator::instance().currentRoute()));
            return false;
        }
        return true;
    }

    std::unique_ptr<QDBusConnection> reader_;
};

} // namespace view_test
