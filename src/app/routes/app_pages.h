#pragma once

#include "controller.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <vector>

// The routes, read from the screen table: route names to page components. A name the table lacks gives the
// splash page; a screen whose page is not built yet gives the placeholder page.
class AppPages {
public:
    struct Route {
        QString path;
        QString page; // the view type, e.g. "SplashView"
    };
    static const std::vector<Route>& routes();
    static inline const QString initialRoute = QStringLiteral("/splash");

    static QUrl pageFor(const QString& route);
    static bool isPlaceholder(const QString& route);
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
    // The page is still on the stack (a page that left may wait for the view before its controllers go).
    bool holds(quint64 pageId) const;
    QVariant currentArguments() const;
    QVariant argumentsOf(quint64 pageId) const;
    // The topmost page of the route on the stack; 0 when none is.
    quint64 pageIdOf(const QString& route) const;

    // The view is attached: page removals wait for `viewSettled` (so a page's controller outlives its exit
    // transition). Without a view they are disposed at once.
    Q_INVOKABLE void attachView(const QString& initialRoute);
    // The root view is built: it is asked to show the page on top (the initial route) with its controller.
    Q_INVOKABLE void showInitialPage();
    Q_INVOKABLE void viewSettled();
    // The view built `item` for the page just requested. Once that page has left, its controllers are disposed
    // only after the item is destroyed, so no binding of the page reads a controller that is gone.
    Q_INVOKABLE void pageBuilt(QObject* item);
    // The view's transitions are over. It deletes the pages that left only after saying so: their
    // controllers go on the next turn of the event loop, after those pages, so no page outlives its controller.
    Q_INVOKABLE void viewIdle();
    // Forgets the stack and lets go of the controllers of the pages that left (tests only).
    void reset();

signals:
    // `page` is the page's address (text: StackView takes no QUrl), `controller` the one the page declares,
    // found by type in the registry after the page joined the stack (null for a page without one), `title`
    // the screen's title.
    void pushRequested(const QString& page, Controller* controller, const QString& title);
    void replaceRequested(const QString& page, Controller* controller, const QString& title);
    void replaceAllRequested(const QString& page, Controller* controller, const QString& title);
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
    // The page, controller and title of the route on top of the stack.
    struct Request {
        QString page;
        Controller* controller = nullptr;
        QString title;
    };
    Request requestForTop() const;
    void leave(const Page& page);
    void flushLeft();
    // Disposes the controllers of a page that left: on the next turn, and not before its item is destroyed.
    void disposeWhenGone(quint64 pageId);

    std::vector<Page> stack_;
    std::vector<quint64> left_;
    QHash<quint64, QPointer<QObject>> items_;
    quint64 nextId_ = 1;
    bool viewAttached_ = false;
};
