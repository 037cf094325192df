#pragma once

#include "record_coding.h"
#include "tab_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>

#include <string>

class FormModel;
class GlobalController;
class ListController;
class VariantListModel;

// Small helpers the screen controllers share.
namespace controller_utils {

// The global controller; it is registered for the whole run.
GlobalController& global();
// The global controller while one is live, else null (tests that build a screen alone).
GlobalController* liveGlobal();

// A record's text as Qt text.
inline QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The rows of a list model as a plain list; empty without a model.
QVariantList itemsOf(const VariantListModel* model);

// The value of a tab's query key as text ("useMessage"); empty when it is missing or no text.
QString queryText(const TabState* tab, const char* key);

// The text of a form's field; empty for a missing field and for the text "null".
QString valueText(const FormModel* form, const QString& name);

// What a tab lists: the page request's "useModel", "useWhere", "useSort" (left out when null), "useLimit" (also
// the tab's page size) and "useMessage".
struct TabList {
    const char* model = nullptr;
    const char* sort = nullptr;
    int limit = 0;
    const char* message = nullptr;
    mivora::Json where = mivora::Json::object();
};

// Gives a tab its title, its rows of the decoder's record type, its query and its page size.
void setUpTab(TabState* tab, const QString& title, const RowDecoder& rows, const TabList& list);

// Asks "Are you sure?" and, once confirmed, sends the delete `body` ("common/updateOne") and refetches the
// owner's tab `list`. Nothing happens without the delete right (the check shows "Limited Access!").
QCoro::Task<> confirmThenDelete(ListController* owner, int list, mivora::Json body);

} // namespace controller_utils
