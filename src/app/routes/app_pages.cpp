/*
 * Turns route names into pages and keeps the stack of open pages. A move forward changes the stack
 * first, then announces stackChanged, then asks the view for the page with a signal that carries
 * the controller found for the new top. Pages that leave through a move are collected by id in
 * left_; their controllers are disposed at once when no view is attached, otherwise after the view
 * reports through viewIdle or viewSettled. Ids tie a page to its arguments, item and controllers,
 * so the same route can be open twice.
 */
#include "app_pages.h"

#include "controller_registry.h"
#include "screen_table.h"

#include <algorithm>

// Built on the first call and kept for the rest of the run; table rows without a route are
// skipped.
const std::vector<AppPages::Route>& AppPages::routes()
{
    static const std::vector<Route> out = [] {
        std::vector<Route> routes;
        for (const screens::Screen& row : screens::table()) {
            if (!row.route.isEmpty())
                routes.push_back({row.route, row.page});
        }
        return routes;
    }();
    return out;
}

QUrl AppPages::pageFor(const QString& route)
{
    return screens::rowOf(route).pageUrl();
}

bool AppPages::isPlaceholder(const QString& route)
{
    return pageFor(route) == screens::placeholderUrl();
}

Navigator& Navigator::instance()
{
    // Never deleted, so calls made while static objects are being destroyed still find it.
    static Navigator* navigator = new Navigator;
    return *navigator;
}

Navigator* Navigator::create(QQmlEngine*, QJSEngine*)
{
    Navigator* navigator = &instance();
    // Without this the QML engine would own the shared instance and delete it along with itself.
    QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}

Navigator::Page Navigator::makePage(const QString& route, const QVariant& arguments, bool dialog)
{
    // Ids start at 1 and are not reused, so 0 can mean that there is no page.
    return Page{nextId_++, route, arguments, dialog};
}

void Navigator::push(const QString& route, const QVariant& arguments)
{
    stack_.push_back(makePage(route, arguments));
    emit stackChanged();
    const Request request = requestForTop();
    emit pushRequested(request.page, request.controller, request.title);
}

void Navigator::replace(const QString& route, const QVariant& arguments)
{
    if (!stack_.empty()) {
        leave(stack_.back());
        stack_.pop_back();
    }
    stack_.push_back(makePage(route, arguments));
    emit stackChanged();
    const Request request = requestForTop();
    emit replaceRequested(request.page, request.controller, request.title);
    // Comes after the request, so without a view the old page's controllers still exist while
    // direct handlers of replaceRequested run.
    flushLeft();
}

void Navigator::replaceAll(const QString& route, const QVariant& arguments)
{
    while (!stack_.empty()) {
        leave(stack_.back());
        stack_.pop_back();
    }
    stack_.push_back(makePage(route, arguments));
    emit stackChanged();
    const Request request = requestForTop();
    emit replaceAllRequested(request.page, request.controller, request.title);
    flushLeft();
}

void Navigator::back()
{
    if (stack_.size() <= 1)
        return;
    leave(stack_.back());
    stack_.pop_back();
    emit stackChanged();
    emit backRequested();
    flushLeft();
}

quint64 Navigator::openDialog()
{
    stack_.push_back(makePage(QString(), {}, true));
    return stack_.back().id;
}

void Navigator::closeDialog(quint64 id)
{
    // Looked up by id, since other pages may lie above the dialog; an id that is already closed is
    // ignored.
    const auto it = std::find_if(stack_.begin(), stack_.end(), [id](const Page& p) { return p.id == id; });
    if (it == stack_.end())
        return;
    left_.push_back(it->id);
    stack_.erase(it);
    // A dialog has no exit transition to wait for.
    ControllerRegistry::instance().disposePage(id);
    left_.erase(std::remove(left_.begin(), left_.end(), id), left_.end());
}

QString Navigator::currentRoute() const
{
    // Dialogs are passed over: with /login under an open dialog the route is still /login, though
    // depth() is 2.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (!it->dialog)
            return it->route;
    }
    return {};
}

QStringList Navigator::routes() const
{
    QStringList out;
    for (const Page& page : stack_) {
        if (!page.dialog)
            out << page.route;
    }
    return out;
}

quint64 Navigator::currentPageId() const
{
    return stack_.empty() ? 0 : stack_.back().id;
}

bool Navigator::holds(quint64 pageId) const
{
    return std::any_of(stack_.begin(), stack_.end(), [pageId](const Page& page) { return page.id == pageId; });
}

QVariant Navigator::currentArguments() const
{
    return stack_.empty() ? QVariant() : stack_.back().arguments;
}

QVariant Navigator::argumentsOf(quint64 pageId) const
{
    const auto it = std::find_if(stack_.begin(), stack_.end(), [pageId](const Page& p) { return p.id == pageId; });
    return it == stack_.end() ? QVariant() : it->arguments;
}

quint64 Navigator::pageIdOf(const QString& route) const
{
    // Searched from the top: with /a as id 1, /b as 2 and /a again as 3, the answer for /a is 3.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (!it->dialog && it->route == route)
            return it->id;
    }
    return 0;
}

void Navigator::attachView(const QString& initialRoute)
{
    viewAttached_ = true;
    // The first page is only put on the stack here; showInitialPage requests it once the root view
    // can show it. A stack that already has pages is kept.
    if (stack_.empty()) {
        stack_.push_back(makePage(initialRoute, {}));
        emit stackChanged();
    }
}

void Navigator::showInitialPage()
{
    if (stack_.empty())
        return;
    const Request request = requestForTop();
    emit pushRequested(request.page, request.controller, request.title);
}

Navigator::Request Navigator::requestForTop() const
{
    const screens::Screen& row = screens::rowOf(stack_.back().route);
    Request request{row.pageUrl().toString(), nullptr, row.title};
    // Without a view no page is built, so nothing asks for a controller. The lookup runs with the new page on
    // top, so a controller built now belongs to it.
    if (!viewAttached_ || !row.controller || !row.isBuilt())
        return request;
    auto& registry = ControllerRegistry::instance();
    if (registry.isRegistered(row.controller.name()))
        request.controller = registry.forPage(row.controller.name(), stack_.back().id);
    else
        qWarning("no controller %s is registered for %s", row.controller.meta->className(), qPrintable(row.route));
    return request;
}

void Navigator::pageBuilt(QObject* item)
{
    // Filed under the id on top, so the view must report the item before another page goes above
    // it.
    if (item && !stack_.empty())
        items_.insert(stack_.back().id, item);
}

void Navigator::disposeWhenGone(quint64 pageId)
{
    // Null when no item was reported or it is already destroyed; disposal is then queued right
    // away instead of waiting for the destroyed signal.
    const QPointer<QObject> item = items_.take(pageId);
    const auto dispose = [this, pageId] {
        QMetaObject::invokeMethod(
            this, [pageId] { ControllerRegistry::instance().disposePage(pageId); }, Qt::QueuedConnection);
    };
    if (item)
        connect(item, &QObject::destroyed, this, dispose, Qt::SingleShotConnection);
    else
        dispose();
}

void Navigator::viewIdle()
{
    // Only the pages that have left by now: a page that leaves before the next turn is still on its way out.
    for (quint64 id : std::exchange(left_, {}))
        disposeWhenGone(id);
}

void Navigator::viewSettled()
{
    // left_ is emptied before the loop, so a page that leaves during a disposal goes into a fresh
    // list for the next report.
    const auto left = std::exchange(left_, {});
    for (quint64 id : left) {
        items_.remove(id);
        ControllerRegistry::instance().disposePage(id);
    }
}

void Navigator::leave(const Page& page)
{
    left_.push_back(page.id);
}

void Navigator::flushLeft()
{
    if (!viewAttached_)
        viewSettled();
}

void Navigator::reset()
{
    // nextId_ keeps counting through a reset, so a disposal still queued for an old id cannot hit
    // a page opened afterwards.
    const std::vector<quint64> left = std::exchange(left_, {});
    stack_.clear();
    items_.clear();
    viewAttached_ = false;
    // The pages that left are gone now, as a view would have said.
    for (quint64 id : left)
        ControllerRegistry::instance().disposePage(id);
}
