#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <vector>

// The route table: route names to page components. A name the table lacks gives the splash page.
class AppPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppPages* create(QQmlEngine*, QJSEngine*);

    struct Route {
        QString path;
        QString page; // the view type, e.g. "SplashView"
    };
    static const std::vector<Route>& routes();
    static inline const QString initialRoute = QStringLiteral("/splash");

    // The component of a route; screens not built yet share one placeholder page.
    static QUrl pageFor(const QString& route);
    static bool isPlaceholder(const QString& route);
    // Text, not QUrl: StackView takes a page address only as a string.
    Q_INVOKABLE QString page(const QString& route) const { return pageFor(route).toString(); }
};

// The one navigator of the page stack. Controllers move pages through it without QML code; the root view
// carries each request out on its StackView and reports back with `viewSettled`. Lazily created controllers
// belong to the page on top when they are created and are disposed when that page has left the stack.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
public:
    static Navigator& instance();
    static Navigator* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void push(const QString& route, const QVariant& arguments = {});
    Q_INVOKABLE void replace(const QString& route, const QVariant& arguments = {});
    Q_INVOKABLE void replaceAll(const QString& route, const QVariant& arguments = {});
    Q_INVOKABLE void back();

    // A dialog counts as a page: controllers created while it is open belong to it.
    quint64 openDialog();
    void closeDialog(quint64 id);

    int depth() const { return static_cast<int>(stack_.size()); }
    QString currentRoute() const;
    QStringList routes() const;
    quint64 currentPageId() const;
    QVariant currentArguments() const;

    // The view is attached: page removals wait for `viewSettled` (so a page's controller outlives its exit
    // transition). Without a view they are disposed at once.
    Q_INVOKABLE void attachView(const QString& initialRoute);
    Q_INVOKABLE void viewSettled();
    // Forgets the stack (tests only).
    void reset();

signals:
    void pushRequested(const QString& page);
    void replaceRequested(const QString& page);
    void replaceAllRequested(const QString& page);
    void backRequested();
    void stackChanged();

private:
    Navigator() = default;
    struct Page {
        quint64 id;
        QString route;
        QVariant arguments;
        bool dialog;
    };
    Page makePage(const QString& route, const QVariant& arguments, bool dialog = false);
    void leave(const Page& page);
    void flushLeft();

    std::vector<Page> stack_;
    std::vector<quint64> left_;
    quint64 nextId_ = 1;
    bool viewAttached_ = false;
};
