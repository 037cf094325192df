#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// The logo of the account pages for the current theme, as an address of the data folder's picture reader
// ("image://asset/...", `AssetImageProvider`).
class AccountAssets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl logo READ logo NOTIFY logoChanged)
public:
    static AccountAssets* create(QQmlEngine*, QJSEngine*);

    QUrl logo() const;
    Q_INVOKABLE QUrl asset(const QString& relativePath) const;

signals:
    void logoChanged();

private:
    AccountAssets();
};
