#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "media_uploads.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

class FormModel;

// The requests and rules of the staff and access-level lists, kept apart from the controller so that they can
// be checked on their own.
namespace login_controls {

inline constexpr int pageSize = 1000;

// The conditions of a staff page before {"status": 1}: the level filter (unless empty or "null"), then the
// search over name and contact. The search text is matched literally.
std::vector<mivora::Json> staffConditions(const QString& accessLevel, const QString& searchText);
// The conditions of a level page before {"status": {"$ne": 0}}: the search over the level's name.
std::vector<mivora::Json> levelConditions(const QString& searchText);
// Levels of every status but a deleted one.
mivora::Json levelStatusCondition();

// The rights of a new level.
mivora::Json newLevelActivityControls();
// The activity controls as they take effect: a missing "add_data", "edit_data" or "delete_data" allows, a
// missing "edit_file_number" refuses; other keys as stored.
mivora::Json effectiveActivityControls(const mivora::Json& stored);
// The stored map with the form's values over it: keys the form does not show keep their stored value.
mivora::Json mergedControls(const mivora::Json& stored, const mivora::Json& values);

// The staff form's save: the last staff-list request with "useData" {"profileImage", then the form's
// values}, "useForPassword" "staffPassword"; an insert for "0", else an update of that account, which ends all
// its sign-ins ("loginToken": []) when "removeLogin" is ticked and the account is not `ownStaffId`.
FormRequest staffSaveRequest(mivora::Json listQuery, const mivora::Json& values, const QString& profileImage,
    const QString& editReference, const QString& ownStaffId);

// Which level form is open.
enum class LevelForm { Name, PageControls, ActivityControls };
// The level forms' save. `stored` is the level's stored map of the control form ("pageControls" or
// "activityControls"); the sent map is that map with the form's values over it.
FormRequest levelSaveRequest(mivora::Json listQuery, const mivora::Json& values, LevelForm form,
    const QString& editReference, const mivora::Json& stored);

} // namespace login_controls

// The "Login Controls" screen: tab 1 the staff accounts with their access-level filter and the staff form,
// tab 2 the access levels with the level-name form and the page and activity control forms.
class LoginControlsController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString selectedAccessLevel READ selectedAccessLevel NOTIFY selectedAccessLevelChanged)
    Q_PROPERTY(QVariantList filterItems READ filterItems NOTIFY tab2Changed)
    Q_PROPERTY(bool isPageControlsForm READ isPageControlsForm NOTIFY levelFormChanged)
    Q_PROPERTY(bool isActivityControlsForm READ isActivityControlsForm NOTIFY levelFormChanged)
    Q_PROPERTY(bool showPasswordField READ showPasswordField NOTIFY showPasswordFieldChanged)
    Q_PROPERTY(UploadSlot* upload READ upload CONSTANT)
public:
    LoginControlsController();
    ~LoginControlsController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The body of the next page of tab 0 or 1, as fetchData sends it.
    mivora::Json pageRequest(int index) const;

    // Filters the staff by a level's "_id" ("" for all) and refetches them.
    Q_INVOKABLE void filterHelper(const QString& levelId);
    // A level's row menu: "PAGE_EDIT_CONTROLS" or "EDIT_CONTROLS".
    Q_INVOKABLE void initControlsForm(const QString& levelId, const QString& mode);
    Q_INVOKABLE void makePhoneCall(const QString& number);
    // "Administrator", "Cabin" or "Custom".
    Q_INVOKABLE QString levelStatusLabel(int status) const;

    QString selectedAccessLevel() const { return selectedAccessLevel_; }
    void setSelectedAccessLevel(const QString& levelId);
    // "All" (value "") and one item per level row: {"label", "value"}.
    QVariantList filterItems() const;
    bool isPageControlsForm() const { return isPageControlsForm_; }
    bool isActivityControlsForm() const { return isActivityControlsForm_; }
    bool showPasswordField() const { return showPasswordField_; }
    void setShowPasswordField(bool show);
    // The staff form's photo.
    UploadSlot* upload() const { return upload_; }

signals:
    void selectedAccessLevelChanged();
    void levelFormChanged();
    void showPasswordFieldChanged();

private:
    void openStaffForm(const QString& formMode, const QString& editReference);
    void openLevelNameForm(const QString& formMode, const QString& editReference);
    void openPageControlsForm(const QString& editReference);
    void openActivityControlsForm(const QString& editReference);
    QCoro::Task<> saveStaff();
    QCoro::Task<> saveLevel();
    void setLevelForm(bool pageControls, bool activityControls);

    QString selectedAccessLevel_;
    bool isPageControlsForm_ = false;
    bool isActivityControlsForm_ = false;
    bool showPasswordField_ = false;
    UploadSlot* upload_ = new UploadSlot(this);
    // The open control form's level map as it was stored when the form opened.
    mivora::Json storedControls_ = mivora::Json::object();
};
