#pragma once

#include "theme.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTest>

#include <initializer_list>

namespace view_test {

// The window in both themes at each of `sizes`, into `folder` as "<name>_<w>x<h>_<theme>.png".
inline void grabShots(QQuickWindow& window, const QString& folder, const QString& name, std::initializer_list<QSize> sizes)
{
    using namespace Qt::StringLiterals;
    QDir().mkpath(folder);
    const QSize before = window.size();
    const bool dark = Theme::instance().dark();
    for (const QSize size : sizes) {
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

// The window in both themes at both sizes, into $MIVORA_SHOTS when it is set.
inline void saveShots(QQuickWindow& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("MIVORA_SHOTS");
    if (!folder.isEmpty())
        grabShots(window, folder, name, {QSize(1366, 768), QSize(1920, 1080)});
}

// The window in both themes at the default size (1280x720) and a large one, into $MIVORA_SHOTS when it is set; in a
// data table, from its first row only (see addSizesAndThemes).
inline void keepShots(QQuickWindow& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("MIVORA_SHOTS");
    if (folder.isEmpty() || (QTest::currentDataTag() && qstrcmp(QTest::currentDataTag(), "1280x720 light") != 0))
        return;
    grabShots(window, folder, name, {QSize(1280, 720), QSize(1920, 1080)});
}

} // namespace view_test
