/*
 * Reaches the global controller for the screens, reads texts out of tab queries and form fields
 * with an empty string for what is missing, prepares a tab's page request and runs the confirmed
 * delete. The reading helpers answer at once, while the delete is a coroutine that waits for the
 * dialog and then for the server, so it looks at its owner again after each wait.
 */
#include "controller_utils.h"

#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_utils.h"
#include "variant_list_model.h"

#include <QPointer>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace controller_utils {

GlobalController& global()
{
    return ControllerRegistry::instance().find<GlobalController>();
}

GlobalController* liveGlobal()
{
    // Asks isLive first, because find builds a controller when none is live.
    auto& registry = ControllerRegistry::instance();
    return registry.isLive<GlobalController>() ? &registry.find<GlobalController>() : nullptr;
}

QVariantList itemsOf(const VariantListModel* model)
{
    QVariantList items;
    if (!model)
        return items;
    for (const QVariantMap& row : model->rows())
        items.append(row);
    return items;
}

QString queryText(const TabState* tab, const char* key)
{
    const auto it = tab->query().find(key);
    // The type test comes before get, which throws on a value that is no string.
    return it != tab->query().end() && it->is_string() ? text(it->get<std::string>()) : QString();
}

QString valueText(const FormModel* form, const QString& name)
{
    const FormField* field = form ? form->field(name) : nullptr;
    if (!field)
        return {};
    const QString value = field->text();
    return value == u"null" ? QString() : value;
}

void setUpTab(TabState* tab, const QString& title, const RowDecoder& rows, const TabList& list)
{
    tab->setTitle(title);
    tab->setDataModel(rows);
    Json query = {{"useModel", list.model}, {"useWhere", list.where}};
    if (list.sort)
        query["useSort"] = list.sort;
    query["useLimit"] = list.limit;
    query["useMessage"] = list.message;
    tab->setQuery(std::move(query));
    tab->pageSize = list.limit;
}

QCoro::Task<> confirmThenDelete(ListController* owner, int list, Json body)
{
    // The screen can go while the dialog or the request is pending; the guard then turns null.
    QPointer<ListController> self(owner);
    GlobalController* g = liveGlobal();
    if (!self || !g || !g->isDeleteAllowed())
        co_return;
    const bool confirmed = co_await DialogService::instance().confirm(
        u"Are you sure?"_s, u"You won't be able to revert this!"_s, u"Delete"_s, true);
    if (!confirmed || !self || self->isClosed())
        co_return;
    try {
        // A failed request throws, which skips both the reply banner and the refetch.
        const Json reply = co_await BasicApiProvider::jsonApi(u"common/updateOne"_s, u"PUT"_s, std::move(body), true);
        common_widgets::myMaterialBanner(reply);
        if (self && !self->isClosed())
            common_utils::resetThenFetchNewData(self, list, u"server"_s); // not awaited
    } catch (const std::exception&) {
        // the REST client has shown its banner; the list stays
    }
}

} // namespace controller_utils
