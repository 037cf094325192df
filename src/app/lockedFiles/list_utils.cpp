#include "list_utils.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "list_controller.h"
#include "page_reply.h"
#include "search_helpers.h"
#include "worker_task.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QPointer>

#include <memory>
#include <stdexcept>
#include <string>

#include <utility>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool alive(const QPointer<ListController>& controller)
{
    return controller && !controller->isClosed();
}

// A page read off the window's thread: the page, or why the reply was no page.
struct PageOutcome {
    std::optional<DecodedPage> page;
    std::string error;
};

QFuture<std::shared_ptr<PageOutcome>> readOnWorker(PageReader reader, QByteArray bytes)
{
    return onWorker([reader = std::move(reader), bytes = std::move(bytes)] {
        auto outcome = std::make_shared<PageOutcome>();
        try {
            outcome->page = reader(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const std::exception& error) {
            outcome->error = error.what();
        }
        return outcome;
    });
}

// Adds a decoded page to the tab's rows and takes its marks; a page without "hasNextPage" adds nothing.
void applyPage(TabState* tab, DecodedPage& page)
{
    if (!page.hasNextPage)
        return;
    tab->setMoreData(*page.hasNextPage);
    if (tab->moreData() && page.nextPage)
        tab->setUsePage(*page.nextPage);
    tab->rows()->appendDecoded(page);
    tab->setLoading(false);
}

} // namespace

namespace common_utils {

QCoro::Task<> resetThenFetchNewData(ListController* controller, int index, QString reason)
{
    QPointer<ListController> guard(controller);
    TabState* tab = alive(guard) ? guard->tab(index) : nullptr;
    if (!tab)
        co_return;
    if (tab->isLoading()) {
        tab->pendingReset = reason;
        co_return;
    }
    preparePageVariables(controller, index);
    // The fetch starts on the next turn, as a call the controller owns: nothing is left suspended when the
    // controller or the application ends first.
    QMetaObject::invokeMethod(
        controller,
        [guard, index, reason] {
            if (alive(guard))
                guard->startFetch(index, reason);
        },
        Qt::QueuedConnection);
    co_return;
}

void preparePageVariables(ListController* controller, int index)
{
    TabState* tab = controller ? controller->tab(index) : nullptr;
    if (!tab)
        return;
    tab->bumpGeneration();
    tab->rows()->clear();
    tab->setUsePage(1);
    tab->setMoreData(true);
    tab->setFailed(false);
    tab->setLoading(true);
}

void preparePageData(ListController* controller, int index, const Json& reply)
{
    TabState* tab = controller ? controller->tab(index) : nullptr;
    if (!tab)
        return;
    RecordRows* rows = tab->rows();
    const std::function<void()> appendPage
        = api_utils::apiJsonHelper([rows](const std::string& text) { return rows->decodePage(text); }, reply);
    const Json& data = reply.at("data");
    const auto more = data.find("hasNextPage");
    if (more == data.end() || !more->is_boolean())
        return;
    tab->setMoreData(more->get<bool>());
    if (tab->moreData()) {
        const auto next = data.find("nextPage");
        if (const auto page = next == data.end() ? std::nullopt : page_reply::pageNumber(*next))
            tab->setUsePage(*page);
    }
    appendPage();
    tab->setLoading(false);
}

Json searchCondition(const QStringList& fields, const QString& text)
{
    const std::string pattern = escapeRegex(text).toStdString();
    Json any = Json::array();
    for (const QString& field : fields)
        any.push_back({{field.toStdString(), {{"$regex", pattern}, {"$options", "i"}}}});
    return {{"$or", std::move(any)}};
}

QCoro::Task<> confirmThenDelete(ListController* controller, int index)
{
    QPointer<ListController> guard(controller);
    const bool confirmed = co_await DialogService::instance().confirm(
        u"Are you sure?"_s, u"You won't be able to revert this!"_s, u"Delete"_s, true);
    if (!confirmed || !alive(guard))
        co_return;
    co_await api_utils::commonDeleteFormData(guard, index);
}

} // namespace common_utils

namespace api_utils {

QCoro::Task<> fetchBodyData(ListController* controller, int index, Json body, QString useApi)
{
    QPointer<ListController> guard(controller);
    TabState* tab = alive(guard) ? guard->tab(index) : nullptr;
    if (!tab)
        co_return;
    if (useApi.isEmpty())
        useApi = u"common/getAll"_s;
    const auto generation = tab->generation();
    tab->setLoading(true);
    tab->setFailed(false);
    tab->setQuery(body);
    std::optional<QByteArray> reply;
    std::optional<LoadFailure> failure;
    try {
        reply = co_await BasicApiProvider::replyBytesApi(useApi, u"POST"_s, std::move(body), true);
    } catch (const std::exception& error) {
        // The client has shown its banner; the failure ends here.
        failure = api_utils::loadFailureOf(error);
    }
    if (!alive(guard))
        co_return;
    tab = guard->tab(index);
    if (tab->generation() != generation)
        co_return; // the tab was reset since: this page belongs to rows no longer shown
    if (reply) {
        // The page is read whole off the window's thread, then handed to the rows it was read for.
        const QPointer<RecordRows> rows(tab->rows());
        const std::shared_ptr<PageOutcome> outcome = co_await readOnWorker(rows->pageReader(), std::move(*reply));
        if (!alive(guard))
            co_return;
        tab = guard->tab(index);
        if (tab->generation() != generation)
            co_return; // reset while the page was read
        if (tab->rows() != rows) {
            // Given other rows while the page was read: the page is not theirs.
        } else if (outcome->page) {
            applyPage(tab, *outcome->page);
        } else {
            try {
                api_utils::failInvalidReply(std::runtime_error(outcome->error));
            } catch (const std::exception& error) {
                // Its banner is shown; the failure ends here.
                failure = api_utils::loadFailureOf(error);
            }
        }
    }
    tab->setFailure(failure);
    tab->setLoading(false);
    if (auto pending = std::exchange(tab->pendingReset, std::nullopt))
        common_utils::resetThenFetchNewData(guard, index, *pending); // not awaited
}

QCoro::Task<> commonDeleteFormData(ListController* controller, int index)
{
    QPointer<ListController> guard(controller);
    if (!alive(guard) || !ListController::validTab(index))
        co_return;
    QPointer<GlobalController> global(&ControllerRegistry::instance().find<GlobalController>());
    if (!global->isDeleteAllowed()) {
        global->setSaving(false);
        co_return;
    }
    global->setSaving(true);
    Json body = guard->tab(index == 1 ? 1 : 0)->query();
    body["useData"] = {{"status", 0}};
    body["useUpdateWhere"] = guard->formEditReference().toStdString();
    body["skipMiddleWare"] = true;
    body["isDelete"] = true;
    // The form page is on top now; it is closed only while it still is (a user who left keeps the page below).
    const quint64 formPage = Navigator::instance().currentPageId();
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(u"common/updateOne"_s, u"PUT"_s, std::move(body), true);
        if (Navigator::instance().currentPageId() == formPage)
            Navigator::instance().back();
        common_widgets::myMaterialBanner(reply);
        if (alive(guard))
            common_utils::resetThenFetchNewData(guard, index, u"server"_s); // not awaited
    } catch (const std::exception&) {
        // Banner shown by the client; the form stays open and the list as it was.
    }
    if (global)
        global->setSaving(false);
}

} // namespace api_utils
