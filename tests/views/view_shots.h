#pragma once

#include "theme.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTest>

namespace view_test {

// The window in both themes at both sizes, into $MIVORA_SHOTS when it is set.
inline void saveShots(QQuickWindow& window, const QString& name)
{
    using namespace Qt::StringLiterals;
    const QString folder = qEnvironmentVariable("MIVORA_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QSize before = window.size();
    const bool dark = Theme::instance().dark();
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        window.resize(size);
        for (const bool mode : {false, true}) {
            Theme::instance().setDark(mode);
            QTest::qWait(400);
            const QImage shot = window.grabWindow();
            shot.save(u"%1/%2_%3x%4_%5.png"_s.arg(folder, name)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(mode ? u"dark"_s : u"light"_s));
        }
    }
    Theme::instance().setDark(dark);
    window.resize(before);
    QTest::qWait(300);
}

} // namespace view_test
