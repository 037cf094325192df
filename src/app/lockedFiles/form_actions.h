#pragma once

#include "form_model.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <concepts>
#include <functional>
#include <optional>

// A callback that travels in a page's argument map.
struct FormAction {
    std::function<void()> run;
};
Q_DECLARE_METATYPE(FormAction)

class ListController;

// How a form reads back what its stored send stored, given the record the server named (empty when none): the stored
// values by field name, as the form sends them; nothing when what is stored cannot be read back as the form's values.
using StoredReading = std::function<QCoro::Task<std::optional<mivora::Json>>(QString storedId)>;

// One request of a form's save road.
struct FormRequest {
    QString operation;
    QString method;
    mivora::Json body;
    // The write's request key; empty: the open form's submission gives it.
    QByteArray requestKey = {};
    // Fields whose values are money, told as money when a change of them was not saved.
    QStringList moneyFields = {};
    // What the form reads back when the server holds a send the form no longer has; none: nothing is read.
    StoredReading readStored = {};
};

namespace common_utils {

inline const QString commonAreaRoute = QStringLiteral("/common-area");

// The argument map of the common form page, all six keys present.
QVariantMap commonAreaArguments(const QString& formTitle, const QString& formMode, FormModel* form,
    std::function<void()> saveButtonTrigger, std::function<void()> deleteButtonTrigger, bool showDelete);
// The map of a list controller's form: the page keeps `owner` and saves through it (`innerPageValidation`);
// its delete is `api_utils::commonDeleteFormData` on tab `deleteIndex`, or nothing for a negative index. The
// two triggers of the map do the same.
QVariantMap commonAreaArguments(ListController* owner, const QString& formTitle, const QString& formMode,
    FormModel* form, bool showDelete, int deleteIndex);
// The owner a map names, or null.
ListController* formOwnerOf(const QVariantMap& arguments);
int deleteIndexOf(const QVariantMap& arguments);
// Pushes the common form page with that map.
void openCommonArea(const QVariantMap& arguments);

// The form of the open common form page and that page's navigator id; null and 0 when none is open.
FormModel* openForm();
quint64 openFormPageId();

// Closes the page with that id when it is the page on top; any other page on top is left alone.
bool closeFormPage(quint64 pageId);

// Sets the list controller's `formEditReference` to "0" and opens the form of its selected tab (0-based) with
// the mode and the reference (`ListController::openForm`, not awaited).
void prepareInputForm(ListController* controller, const QString& formMode, const QString& editReference = {});

// Validates the open form (first invalid field focused); when valid sets the busy flag and runs `save`.
bool innerPageValidation(FormModel* form, const std::function<void()>& save);
// The same on the open common form page, saving through the owner's `saveForm`: form 0 when its selected tab is
// the first, else form 1. The busy flag is off again once that save has ended, however it ended.
bool innerPageValidation(ListController* owner);

// A controller of a page that carries its own form.
// clang-format off
template <class T>
concept PageFormOwner = requires(T& owner) {
    { owner.builderFormKey() } -> std::convertible_to<FormModel*>;
    owner.saveFormData();
};
// clang-format on

// Such a page's Save: when the form under the controller's `builderFormKey` is valid, calls its `saveFormData`.
template <PageFormOwner Owner> bool outerPageValidation(Owner* controller)
{
    if (!controller)
        return false;
    FormModel* form = controller->builderFormKey();
    if (!form || !form->validate())
        return false;
    controller->saveFormData();
    return true;
}

// "loading", "success", "fail" or "idle" becomes the shared button state; other texts change nothing.
void prepareButtonState(const QString& state);
// "fail" now, "idle" 2 s later (unless the state was set again meanwhile).
void apiFailButtonWork();

// The insert or update of a list form: a copy of the tab's query map with the values under "useData" (extra
// keys merged in); "common/insertOne" with POST when the reference is "0", else "common/updateOne" with PUT
// and "useUpdateWhere".
FormRequest formSaveRequest(mivora::Json queryMap, mivora::Json values, const QString& editReference,
    const mivora::Json& extraValues = mivora::Json::object());

// A send of the form was stored before the person changed it, and the server refused the change
// (`api_utils::alreadySaved`), naming the stored send by its fingerprint `storedRequest`. The form takes back the
// values of that send in every field; each field the person can edit whose value was not stored says so under it
// ("Stored: 300. Your 350 was not saved."; the fields of `moneyFields` as money, "₹300.00"), and a warning says
// it of them all ("Saved Before Your Change. Stored: Paid Amount ₹300.00. Your ₹350.00 was not saved."), both
// staying until the person deals with them (`NotSavedNotice`). Its next send is the stored one. False when no
// send of the form is the one named: nothing is changed or said (see `tellChangeNotSaved`).
bool takeBackStoredSend(FormModel& form, const QByteArray& storedRequest, const QStringList& moneyFields = {});

// The form's change was refused and the form does not have the send the server holds: reads back what is stored
// (`reading`, when given, of the record `storedId` the server named) and holds a warning until the person dismisses it,
// the form being about to close: `changeNotSaved` followed by the stored values of the form's fields ("Stored: Paid
// Amount ₹302.00. Your ₹317.00 was not saved."), or by `storedNotReadBack` when what is stored cannot be read back as
// the form's values. The form may go while the record is read: its values are taken before.
QCoro::Task<> tellChangeNotSaved(FormModel* form, StoredReading reading, QString storedId, QStringList moneyFields);

// The warning of a form saved before the person's change when what it stored is not known here.
inline const QString changeNotSaved = QStringLiteral("Saved Before Your Change. Your Change Was Not Saved.");
// What that warning adds when the stored record cannot be read back as the form's values.
inline const QString storedNotReadBack = QStringLiteral("What Is Stored Could Not Be Read Back.");

// The warning of a form that became the edit of the record it had stored before the person's change.
inline const QString savedBeforeYourChange = QStringLiteral("Saved Before Your Change: Press Save Again To Apply It");
// The words left behind by such a form when it goes with the change not applied.
inline const QString changeLeftUnsaved = QStringLiteral("Your Change Was Not Saved");

// The form became the edit of its stored record and holds the person's change, not yet applied: each field the
// person changed whose value is not the stored one (`stored`: the stored values by field name as the form sends
// them; not an object when not known, then every changed field) says so under it ("Stored: Street 1. Press Save to
// apply yours."), and a warning led by `savedBeforeYourChange` says it of them all, both staying as any not-saved
// words (`NotSavedNotice`); leaving the form with them still shown leaves a warning, held until dismissed, naming
// the values not saved. The person's change is in the fields `changedFields`, or in those changed by the person
// (`FormField::changed`) when none are named.
void tellChangeToApply(FormModel& form, const mivora::Json& stored, const QStringList& changedFields = {},
    const QStringList& moneyFields = {});

// Puts a value as the form sent it (`FormField::sendValue`) back into the field, without counting as an edit.
void putSentValue(FormField& field, const mivora::Json& value);

// A save its check refused: the error banner `refusal`, and the keyboard on the field of `form` named `field`,
// the one to fill (no field named: the banner alone).
void refuseSave(FormModel* form, const QString& refusal, const QString& field);

// The save road: sets the busy flag, sends; on success closes the form page `formPageId` (only it) and shows
// the reply's message; on failure the page stays (the REST client has shown its banner). The busy flag is
// cleared on every exit. The reply, or nothing after a failure. A request without a key is sent as the
// submission of the form on that page (see `Submission`), so sending again after a lost reply writes once.
// When the server refuses a change because the form was stored before it, the form goes on from the stored
// record: the owner's edit of it when the owner has one (`ListController::editStoredRecord`), else the form
// stays open on the stored values, tells what was not saved, and its next Save sends the stored send again; a
// form that cannot tell which of its sends is stored closes, saying its change was not saved.
QCoro::Task<std::optional<mivora::Json>> sendFormRequest(quint64 formPageId, FormRequest request);

} // namespace common_utils
