#pragma once

// Waits of the form tests on what they check: the figures a form reads from the server, and words that stay.

#include "view_fixture.h"

#include "form_actions.h"
#include "form_model.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace view_test {

// The open bill's or repeat's figures from the server have come in (its current balance shows) and the window is
// laid out with them. False, with a warning, when they do not come.
[[nodiscard]] inline bool figuresCameIn(QQuickWindow* window)
{
    const auto shown = [window] {
        const FormModel* form = common_utils::openForm();
        const FormField* balance = form ? form->field(QStringLiteral("currentBalance")) : nullptr;
        return balance && !balance->text().isEmpty()
            && !textOf(findVisible(window->contentItem(), QStringLiteral("field_currentBalance"))).isEmpty();
    };
    if (!QTest::qWaitFor(shown, scaled(10000))) {
        qWarning("the form's figures did not come in");
        return false;
    }
    return QQuickTest::qWaitForPolish(window, scaled(5000));
}

// The banner shows `words`, whole, and still shows them once a banner raised after them has shown and hidden itself
// (2 s by the banner area's own clock): they stay until the person acts. False, with a warning, else.
[[nodiscard]] inline bool bannerStaysPastAnother(QQuickWindow* window, const QString& words)
{
    const auto said = [window] { return textOf(findVisible(window->contentItem(), QStringLiteral("bannerMessage"))); };
    const auto shown = [&] {
        QQuickItem* message = findVisible(window->contentItem(), QStringLiteral("bannerMessage"));
        return message && textOf(message) == words && !message->property("truncated").toBool();
    };
    if (!QTest::qWaitFor(shown, scaled(10000))) {
        qWarning("the banner says: %s", qPrintable(said()));
        return false;
    }
    const QString probe = QStringLiteral("Another Banner");
    BannerService::instance().raise(BannerService::Kind::Success, probe);
    const bool cameAndWent = QTest::qWaitFor([&] { return said() == probe; }, scaled(5000))
        && QTest::qWaitFor([&] { return said() != probe; }, scaled(10000));
    if (!cameAndWent || !shown()) {
        qWarning("after another banner, the banner says: %s", qPrintable(said()));
        return false;
    }
    return true;
}

} // namespace view_test
