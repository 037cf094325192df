#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

class GlobalController;
class ListController;

// What the tab bar and the display areas reach besides their controller.
class TabFramework : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static TabFramework& instance();
    static TabFramework* create(QQmlEngine*, QJSEngine*);

    // The global controller, or null when none is registered (views shown on their own).
    Q_INVOKABLE GlobalController* globalController() const;
    // `common_utils::resetThenFetchNewData`, not awaited.
    Q_INVOKABLE void resetThenFetchNewData(ListController* controller, int index, const QString& reason);
    // A text into the main store.
    Q_INVOKABLE void setMyStorage(const QString& key, const QString& value);

private:
    TabFramework() = default;
};
