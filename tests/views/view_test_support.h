#pragma once

// Item lookup and input for the offscreen view tests.

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace view_test {

// The test's home folder (the stores live in its Documents), set by MIVORA_VIEW_TEST_MAIN.
inline QTemporaryDir* home = nullptr;

// The first item named `name` under `root`, depth first, shown or not.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The first item named `name` that a person can see (it and all its ancestors visible).
inline QQuickItem* findVisible(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

// A left click in the middle of the item.
inline void click(QQuickWindow* window, QQuickItem* target)
{
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(20);
}

// Writes `qml` as Host.qml into `dir`, loads it from there with the application's module importable, shows
// it and waits until it is exposed. Empty when it shows, else what went wrong.
inline QString showHost(QQuickView& view, const QTemporaryDir& dir, const char* qml)
{
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) < 0)
        return QStringLiteral("cannot write ") + path;
    file.close();
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setSource(QUrl::fromLocalFile(path));
    if (view.status() != QQuickView::Ready)
        return view.errors().value(0).toString();
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return QStringLiteral("the window was not exposed");
    return {};
}

inline void typeText(QQuickWindow* window, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(window, ch.toLatin1());
}

} // namespace view_test

// A main that runs the test class with a fresh home folder. The test object goes first (its servers stop), then
// the folder; the process leaves without tearing down the application, whose font database crashes in
// fontconfig after the application library's fonts.
#define MIVORA_VIEW_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char** argv)                                                                               \
    {                                                                                                             \
        QTemporaryDir folder;                                                                                     \
        view_test::home = &folder;                                                                                \
        qputenv("HOME", folder.path().toUtf8());                                                                  \
        qunsetenv("XDG_CONFIG_HOME");                                                                             \
        qunsetenv("XDG_DOCUMENTS_DIR");                                                                           \
        QGuiApplication app(argc, argv);                                                                          \
        int result = 0;                                                                                           \
        {                                                                                                         \
            TestClass test;                                                                                       \
            result = QTest::qExec(&test, argc, argv);                                                             \
        }                                                                                                         \
        folder.remove();                                                                                          \
        std::fflush(nullptr);                                                                                     \
        std::_Exit(result);                                                                                       \
    }
