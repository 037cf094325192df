#pragma once

#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

class ListController;

// The paging operations of the tab protocol. A tab index outside 0..3 makes them do nothing. Each resumption
// checks that the controller still lives (and is not closed) before it touches the tab.
namespace common_utils {

// Clears the tab and starts its fetch with `reason`, without waiting for the fetch. A reset asked for while
// the tab is loading is kept (the latest reason wins) and runs once when that load ends.
QCoro::Task<> resetThenFetchNewData(ListController* controller, int index, QString reason);
// Empties the rows, page 1, more data, loading; starts a new generation (replies of older ones are dropped).
void preparePageVariables(ListController* controller, int index);
// Appends one page of `reply` ("data": "docs", "hasNextPage", "nextPage"). Throws when the page cannot be
// decoded (after the client's "Invalid Server Reply!" banner); a reply without a boolean "hasNextPage" adds
// nothing.
void preparePageData(ListController* controller, int index, const mivora::Json& reply);

// The search condition of a list: an "$or" over `fields`, each {"$regex": escaped text, "$options": "i"}.
mivora::Json searchCondition(const QStringList& fields, const QString& text);

// Asks "Are you sure?" / "You won't be able to revert this!" with "Delete"; runs the soft delete only then.
QCoro::Task<> confirmThenDelete(ListController* controller, int index);

} // namespace common_utils

namespace api_utils {

// Sends the body of one page, stores it as the tab's query and appends the reply. Never fails towards its
// caller; ends with the tab not loading, then runs a reset that waited for this load. An empty `useApi` is
// "common/getAll" (a literal default would not compile inside the callers' coroutines).
QCoro::Task<> fetchBodyData(ListController* controller, int index, mivora::Json body, QString useApi = {});

// Soft delete of the record in the open form (`formEditReference`): "status" 0 through "common/updateOne",
// with the last request body of tab 2 (index 1) or tab 1 (any other index); then closes the form page (only
// when it is still on top), shows the server's message and refetches the tab with "server". Checks the delete
// right first; `GlobalController::isSaving` is on while the request runs and off on every exit.
QCoro::Task<> commonDeleteFormData(ListController* controller, int index);

} // namespace api_utils
