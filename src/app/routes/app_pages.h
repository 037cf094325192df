#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

// The route table: route names to page components. A name the table lacks gives the splash page.
class AppPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppPages* create(QQmlEngine*, QJSEngine*);

    static const QHash<QString, QUrl>& routes();
    static inline const QString initialRoute = QStringLiteral("/splash");

    static QUrl pageFor(const QString& route);
    // Text, not QUrl: StackView takes a page address only as a string.
    Q_INVOKABLE QString page(const QString& route) const { return pageFor(route).toString(); }
};

// Moves pages on the application's page stack; the root view carries the requests out.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Navigator& instance();
    static Navigator* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void push(const QString& route) { emit pushRequested(AppPages::pageFor(route).toString()); }
    Q_INVOKABLE void replace(const QString& route) { emit replaceRequested(AppPages::pageFor(route).toString()); }
    Q_INVOKABLE void replaceAll(const QString& route)
    {
        emit replaceAllRequested(AppPages::pageFor(route).toString());
    }

signals:
    void pushRequested(const QString& page);
    void replaceRequested(const QString& page);
    void replaceAllRequested(const QString& page);

private:
    Navigator() = default;
};
