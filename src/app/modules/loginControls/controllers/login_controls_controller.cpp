/*
 * Builds the queries and save requests for staff accounts and their access levels, and runs the
 * two lists and four forms that use them. The free functions turn plain values into JSON without
 * touching the controller; the controller feeds them the filter, the search text and the open
 * form's values. Tab 0 holds staff and tab 1 levels, and the levels load first because the staff
 * filter and form read their choices from those rows. Opening a level form sets two flags and, for
 * a control form, keeps a copy of the stored map; saveLevel later depends on both. After a
 * successful save the selected tab is reset and fetched again.
 */
#include "login_controls_controller.h"

#include "access_controls.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "dashboard_controller.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_filters.h"
#include "list_utils.h"
#include "media_uploads.h"
#include "search_helpers.h"
#include "shared_operations.h"
#include "staff_info.h"

#include <QPointer>

#include <algorithm>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace login_controls {

namespace {

Json literalPattern(const QString& text)
{
    // Escaping makes "a.b" match a real dot instead of any character, and the "i" option ignores
    // case.
    return {{"$regex", common_utils::escapeRegex(text).toStdString()}, {"$options", "i"}};
}

} // namespace

std::vector<Json> staffConditions(const QString& accessLevel, const QString& searchText)
{
    std::vector<Json> conditions;
    // The text "null" means no level filter, just as an empty string does.
    if (!accessLevel.isEmpty() && accessLevel != u"null")
        conditions.push_back({{"accessLevel", accessLevel.toStdString()}});
    if (!searchText.isEmpty())
        conditions.push_back(common_utils::searchCondition({u"staffName"_s, u"staffContact"_s}, searchText));
    return conditions;
}

std::vector<Json> levelConditions(const QString& searchText)
{
    std::vector<Json> conditions;
    if (!searchText.isEmpty())
        conditions.push_back({{"accessName", literalPattern(searchText)}});
    return conditions;
}

Json levelStatusCondition()
{
    return {{"status", {{"$ne", 0}}}};
}

Json newLevelActivityControls()
{
    return {{"add_data", true}, {"edit_data", true}, {"delete_data", true}, {"edit_file_number", false}};
}

Json effectiveActivityControls(const Json& stored)
{
    // A stored value that is not an object, such as null, starts as an empty map, so all four
    // defaults are then filled in.
    Json out = stored.is_object() ? stored : Json::object();
    for (const auto& [key, allowed] : {std::pair{"add_data", true}, std::pair{"edit_data", true},
             std::pair{"delete_data", true}, std::pair{"edit_file_number", false}}) {
        const auto it = out.find(key);
        // Only an absent key gets its default; a stored false stays false. For example,
        // {"add_data": false} comes out with add_data false, edit_data and delete_data true, and
        // edit_file_number false.
        if (it == out.end())
            out[key] = allowed;
    }
    return out;
}

Json mergedControls(const Json& stored, const Json& values)
{
    Json out = stored.is_object() ? stored : Json::object();
    if (values.is_object()) {
        // The form's value wins for a key held by both: stored {"a": true, "b": false} with values
        // {"a": false} gives {"a": false, "b": false}.
        for (const auto& [key, value] : values.items())
            out[key] = value;
    }
    return out;
}

FormRequest staffSaveRequest(Json listQuery, const Json& values, const QString& profileImage,
    const QString& editReference, const QString& ownStaffId)
{
    // The photo goes in first, so a form value under the same key would replace it.
    Json data = {{"profileImage", profileImage.toStdString()}};
    if (values.is_object()) {
        for (const auto& [key, value] : values.items())
            data[key] = value;
    }
    const bool existing = editReference != u"0" && !editReference.isEmpty();
    const auto removeLogin = data.find("removeLogin");
    // For a new account, the user's own account or an unticked box, "loginToken" is left out of
    // the data altogether, so the update does not carry an empty list. This has to happen before
    // the data is moved into the request.
    if (existing && editReference != ownStaffId && removeLogin != data.end() && *removeLogin == Json(true))
        data["loginToken"] = Json::array();
    FormRequest request = common_utils::formSaveRequest(std::move(listQuery), std::move(data), editReference);
    request.body["useForPassword"] = "staffPassword";
    return request;
}

FormRequest levelSaveRequest(
    Json listQuery, const Json& values, LevelForm form, const QString& editReference, const Json& stored)
{
    const bool existing = editReference != u"0" && !editReference.isEmpty();
    // A page-controls save without an existing level does not stop here but falls through to the
    // insert below.
    if (form == LevelForm::PageControls && existing) {
        FormRequest request = common_utils::formSaveRequest(
            std::move(listQuery), {{"pageControls", mergedControls(stored, values)}}, editReference);
        request.body["skipMiddleWare"] = true;
        return request;
    }
    if (!existing) {
        // An insert starts from the default rights whichever form was open. Form values are laid
        // over them, so a value named "activityControls" would replace the whole default map.
        Json data = {{"activityControls", newLevelActivityControls()}};
        if (values.is_object()) {
            for (const auto& [key, value] : values.items())
                data[key] = value;
        }
        // The literal "0" also turns an empty reference into the insert form that formSaveRequest
        // is given elsewhere.
        return common_utils::formSaveRequest(std::move(listQuery), std::move(data), u"0"_s);
    }
    // A name update sends just the form's values, so neither control map is part of the data.
    if (form != LevelForm::ActivityControls)
        return common_utils::formSaveRequest(std::move(listQuery), values, editReference);
    // The whole merged map is sent under one key, which is why the stored entries must be in it:
    // the form's values alone would leave out keys that have no box.
    FormRequest request = common_utils::formSaveRequest(
        std::move(listQuery), {{"activityControls", mergedControls(stored, values)}}, editReference);
    request.body["skipMiddleWare"] = true;
    return request;
}

} // namespace login_controls

namespace {

using controller_utils::global;
using controller_utils::queryText;
using controller_utils::text;

} // namespace

LoginControlsController::LoginControlsController()
    : ListController(2)
{
}

LoginControlsController::~LoginControlsController() = default;

void LoginControlsController::onInit()
{
    // The tab numbers given here are relied on by pageRequest, the form openers and the save
    // methods, so the order of the two tabs cannot change alone.
    controller_utils::setUpTab(tab(0), u"Staff Info"_s, rowDecoder(&mivora::staff_info::staffInfoFromJson),
        {.model = "AdminStaff", .sort = "staffName", .limit = login_controls::pageSize, .message = "Staff Info"});
    controller_utils::setUpTab(tab(1), u"Access Levels"_s, rowDecoder(&mivora::access_controls::accessControlsFromJson),
        {.model = "AccessLevel", .sort = "accessName", .limit = login_controls::pageSize, .message = "Access Level"});
    ListController::onInit();
}

void LoginControlsController::onReady()
{
    ListController::onReady();
    // The levels first: the staff filter and the staff form offer them.
    [](QPointer<LoginControlsController> self) -> QCoro::Task<> {
        // The controller is passed as a parameter, not captured: a coroutine keeps its parameters
        // in its own frame, whereas captures would vanish with the temporary lambda at the first
        // suspension. The QPointer then tells whether the controller survived the wait.
        co_await self->fetchData(1, u"init"_s);
        // The first staff fetch happens here, through an empty filter, and does not depend on the
        // levels having returned any rows.
        if (self && !self->isClosed())
            self->filterHelper(QString());
    }(this);
}

mivora::Json LoginControlsController::pageRequest(int index) const
{
    if (index == 0)
        return pageBody(0, login_controls::staffConditions(selectedAccessLevel_, tab1SearchText()));
    // Levels pass their own status condition, because custom and built-in levels of different
    // statuses all belong in the list and only status 0 is left out.
    if (index == 1)
        return pageBody(1, login_controls::levelConditions(tab2SearchText()), login_controls::levelStatusCondition());
    return Json::object();
}

QCoro::Task<> LoginControlsController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    // A tab with nothing more to load sends no request, so a caller that wants fresh rows must
    // reset the tab first, as filterHelper and the save methods do.
    if (index > 1 || !state || !state->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, index, pageRequest(index));
}

void LoginControlsController::filterHelper(const QString& levelId)
{
    // An id that is not among the loaded levels gives null, and the code below then treats it like
    // an empty id: plain title, no filter, all staff.
    const mivora::AccessControls* level
        = levelId.isEmpty() ? nullptr : tab2Data()->recordWithId<mivora::AccessControls>(levelId);
    setTab1Title(list_filters::filterTitle(u"Staff Info"_s, level ? text(level->accessName) : QString()));
    // Set before the refetch, since pageRequest reads the selected level when it builds the staff
    // conditions.
    setSelectedAccessLevel(level ? levelId : QString());
    common_utils::resetThenFetchNewData(this, 0, u"filter"_s); // not awaited
}

void LoginControlsController::initControlsForm(const QString& levelId, const QString& mode)
{
    // Clears the reference and flags left by an earlier form. The control form that opens sets its
    // own flag again, and an unknown mode opens nothing.
    setFormEditReference(u"0"_s);
    setLevelForm(false, false);
    if (mode == u"PAGE_EDIT_CONTROLS")
        startOpenForm(2, mode, levelId);
    else if (mode == u"EDIT_CONTROLS")
        startOpenForm(3, mode, levelId);
}

void LoginControlsController::makePhoneCall(const QString& number)
{
    common_utils::makePhoneCall(number);
}

QString LoginControlsController::levelStatusLabel(int status) const
{
    return QString::fromLatin1(mivora::access_controls::statusLabel(status));
}

QCoro::Task<> LoginControlsController::openForm(int index, QString formMode, QString editReference)
{
    switch (index) {
    case 0: {
        // The form offers the access levels: a list that failed to load (or never loaded) is fetched again
        // first, and the form stays closed while there are still none.
        QPointer<LoginControlsController> guard(this);
        TabState* levels = tab(1);
        // A load already under way is not repeated or waited for; the form then offers the levels
        // loaded so far.
        if (!levels->isLoading() && (levels->failed() || levels->rows()->count() == 0)) {
            common_utils::preparePageVariables(this, 1);
            co_await fetchData(1, u"form"_s);
            // The controller may be destroyed or its page closed during the wait, so both are
            // checked before any member is used. A second failed load leaves the form closed.
            if (!guard || guard->isClosed() || guard->tab(1)->failed())
                co_return;
        }
        guard->openStaffForm(formMode, editReference);
        break;
    }
    case 1:
        openLevelNameForm(formMode, editReference);
        break;
    case 2:
        openPageControlsForm(editReference);
        break;
    case 3:
        openActivityControlsForm(editReference);
        break;
    default:
        break;
    }
    co_return;
}

void LoginControlsController::openStaffForm(const QString& formMode, const QString& editReference)
{
    // A new account needs a password, so the field starts visible; an existing account turns it
    // off again below.
    setShowPasswordField(true);
    // One upload slot serves every opening of the form, so the previous account's photo must go
    // before this one's is set.
    common_utils::removeImage(upload_);
    const std::optional<int> opened = formRow(0, formMode, editReference);
    if (!opened)
        return;
    const int row = *opened;
    // A null record marks a new account from here on: it decides the initial values, the extra
    // check boxes and whether delete is offered.
    const mivora::StaffInfo* staff = tab1Data()->record<mivora::StaffInfo>(row);
    if (staff) {
        // The stored text "null" counts as having no photo.
        if (!staff->profileImage.empty() && staff->profileImage != "null") {
            upload_->setFirstImageName(text(staff->profileImage));
            upload_->setFileSelected(true);
        }
        setShowPasswordField(false);
    }

    auto* form = new FormModel;
    form->add(u"photo"_s, FormField::Kind::Image).uploadArea(upload_, QString::fromUtf16(upload_rules::profilePicture));

    QVariantList levels;
    // The choices are the level rows loaded in tab 1, with the name shown and the id stored as the
    // value.
    for (const mivora::AccessControls& level : tab2Data()->records<mivora::AccessControls>())
        levels << QVariantMap{{u"label"_s, text(level.accessName)}, {u"value"_s, text(level.id)}};
    // For an existing account the level goes in part 1, beside the box that ends its logins; for a
    // new account it joins the other fields in part 2.
    form->add(u"accessLevel"_s, FormField::Kind::DropDown, u"Staff Access Level"_s)
        .hintText(u"Staff Access Level"_s)
        .choices(levels)
        .initial(staff ? QVariant(text(staff->accessLevel.id)) : QVariant())
        .rules({form_validators::required()})
        .inPart(staff ? 1 : 2);
    form->add(u"staffName"_s, FormField::Kind::Text, u"Name"_s)
        .initial(staff ? text(staff->staffName) : QString())
        .rules({form_validators::required()})
        .inPart(2);
    const GlobalController& global = ::global();
    // Without loaded business info the country code is empty, and the contact rules are built from
    // that empty code.
    const QString countryCode = global.businessInfo() ? text(global.businessInfo()->countryCode) : QString();
    form->add(u"staffContact"_s, FormField::Kind::Text, u"Contact - Will Act as Username"_s)
        .hintText(QString::fromLatin1(build_settings::samplePhone))
        .digits()
        .initial(staff ? text(staff->staffContact) : QString())
        .rules(form_rules::contactNumber(countryCode))
        .inPart(2);

    // Stays null for a new account, whose password field is always asked for and needs no box to
    // reveal it.
    FormField* changePassword = nullptr;
    if (staff) {
        changePassword = &form->add(u"enablePassword"_s, FormField::Kind::CheckBox, u"Change Password"_s)
                              .initial(showPasswordField_)
                              .inPart(2);
    }
    // The stored password is never put in the field. A typed one needs at least six characters, so
    // "abcde" is refused and "abcdef" passes.
    FormField& password
        = form->add(u"staffPassword"_s, FormField::Kind::Password, u"Password"_s)
              .hintText(u"******"_s)
              .initial(QString())
              .rules({form_validators::required(), form_validators::minLength(6, u"Minimum 6 Characters Required"_s)})
              .inPart(2);
    if (!showPasswordField_)
        password.hidden();
    if (changePassword) {
        QPointer<LoginControlsController> self(this);
        QPointer<FormField> passwordField(&password);
        // The box switches the controller's flag and the field together. Each is held through a
        // QPointer and checked on its own, because either may be gone when the callback runs.
        changePassword->onChange([self, passwordField](FormField& box) {
            const bool show = box.value().toBool();
            if (self)
                self->setShowPasswordField(show);
            if (passwordField)
                passwordField->setVisible(show);
        });
    }
    const QString ownId = global.staffInfo() ? text(global.staffInfo()->id) : QString();
    // The user's own account gets no such box, in step with staffSaveRequest, which would not
    // clear that account's logins even if the value arrived.
    if (staff && text(staff->id) != ownId)
        form->add(u"removeLogin"_s, FormField::Kind::CheckBox, u"Remove All Logins"_s).initial(false).inPart(1);

    // Delete is withheld for a new account and for one whose level has status 2.
    const bool showDelete = staff && staff->accessLevel.status != 2;
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, queryText(tab(0), "useMessage"), formMode, form, showDelete, 0));
}

void LoginControlsController::openLevelNameForm(const QString& formMode, const QString& editReference)
{
    const std::optional<int> opened = formRow(1, formMode, editReference);
    if (!opened)
        return;
    const mivora::AccessControls* level = tab2Data()->record<mivora::AccessControls>(*opened);
    auto* form = new FormModel;
    form->add(u"accessName"_s, FormField::Kind::Text, u"Access Level Name"_s)
        .hintText(u"Admin/Manager/Reception"_s)
        .initial(level ? text(level->accessName) : QString())
        .rules({form_validators::required()})
        .inPart(1);
    // With both flags off, saveLevel treats the open form as the name form. A flag left on from a
    // control form would send the name inside a control map.
    setLevelForm(false, false);
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, queryText(tab(1), "useMessage"), formMode, form, true, 1));
}

void LoginControlsController::openPageControlsForm(const QString& editReference)
{
    const std::optional<int> opened = formRow(1, u"EDIT"_s, editReference);
    if (!opened)
        return;
    const mivora::AccessControls* level = tab2Data()->record<mivora::AccessControls>(*opened);
    if (!level)
        return;
    const Json& stored = level->pageControls.value;
    // A stored boolean decides the box; a missing or non-boolean entry falls back to the screen's
    // own setting. A screen added after the level was last saved therefore opens with its default.
    auto initial = [&stored](const common_models::ConnectedScreen& screen) {
        const auto it = stored.find(screen.id.toStdString());
        return it != stored.end() && it->is_boolean() ? it->get<bool>() : screen.isEnabled;
    };
    auto* form = new FormModel;
    // The boxes come from the dashboard's current screens, each followed by its sub-screens. Field
    // names are the screen ids, which are also the keys of the stored map.
    for (const auto& entry : ControllerRegistry::instance().find<DashboardController>().screens()) {
        form->add(entry.id, FormField::Kind::CheckBox, entry.title)
            .initial(initial(entry))
            .labelAsButton()
            .sideText(entry.displayArea + u" Menu"_s)
            .inPart(1);
        for (const auto& sub : entry.subScreens) {
            form->add(sub.id, FormField::Kind::CheckBox, sub.title)
                .initial(initial(sub))
                .labelAsButton()
                .sideText(sub.displayArea + u" Menu"_s, true)
                .inPart(1);
        }
    }
    // The copy is taken at opening because saveLevel merges into it. A stored key whose screen is
    // no longer on the dashboard has no box, yet it stays in the saved map.
    storedControls_ = stored.is_object() ? stored : Json::object();
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, u"Page Access Controls"_s, u"EDIT"_s, form, false, -1));
    // Directs the save to "pageControls"; without it the boxes would be sent as plain fields of
    // the level.
    setLevelForm(true, false);
}

void LoginControlsController::openActivityControlsForm(const QString& editReference)
{
    const std::optional<int> opened = formRow(1, u"EDIT"_s, editReference);
    if (!opened)
        return;
    const mivora::AccessControls* level = tab2Data()->record<mivora::AccessControls>(*opened);
    if (!level)
        return;
    const Json& stored = level->activityControls.value;
    // The boxes show the rights as they take effect, so a level with no stored map opens with add,
    // edit and delete ticked and the file number unticked.
    const Json effective = login_controls::effectiveActivityControls(stored);
    auto* form = new FormModel;
    for (const auto& [key, label] : {std::pair{"add_data", "Allow Add Data"}, std::pair{"edit_data", "Allow Edit Data"},
             std::pair{"delete_data", "Allow Delete Data"}, std::pair{"edit_file_number", "Allow Edit File Number"}}) {
        // at() would throw on a missing key, but effectiveActivityControls has filled in each of
        // these four.
        const Json& value = effective.at(key);
        form->add(QString::fromLatin1(key), FormField::Kind::CheckBox, QString::fromLatin1(label))
            .initial(value.is_boolean() && value.get<bool>())
            .inPart(1);
    }
    // The stored map is kept, not the effective one. The four rights come from the boxes anyway,
    // and other keys keep their stored values.
    storedControls_ = stored.is_object() ? stored : Json::object();
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, u"Activity Access Controls"_s, u"EDIT"_s, form, false, -1));
    setLevelForm(false, true);
}

QCoro::Task<> LoginControlsController::saveForm(int form)
{
    // Every number but 0 goes to saveLevel, which tells the three level forms apart by the flags
    // and not by this number.
    if (form == 0)
        co_await saveStaff();
    else
        co_await saveLevel();
}

QCoro::Task<> LoginControlsController::saveStaff()
{
    QPointer<LoginControlsController> self(this);
    FormModel* form = common_utils::openForm();
    if (!form) {
        // No request will follow, so the saving state has to be ended here.
        global().setSaving(false);
        co_return;
    }
    const QString ownId = global().staffInfo() ? text(global().staffInfo()->id) : QString();
    // The request is built completely before the wait, from the tab's last query, the form's
    // values and the photo slot, so later changes to them do not affect it.
    FormRequest request = login_controls::staffSaveRequest(
        tab(0)->query(), form->values(), upload_->firstImageName(), formEditReference(), ownId);
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    // Without a reply the list stays as it is. The tab refreshed is the one selected when the
    // reply arrives, not necessarily the staff tab.
    if (reply && self && !self->isClosed())
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}

QCoro::Task<> LoginControlsController::saveLevel()
{
    QPointer<LoginControlsController> self(this);
    FormModel* form = common_utils::openForm();
    if (!form) {
        global().setSaving(false);
        co_return;
    }
    // setLevelForm's callers turn on at most one flag; if neither is on, the open form is the name
    // form.
    const login_controls::LevelForm kind = isPageControlsForm_ ? login_controls::LevelForm::PageControls
        : isActivityControlsForm_                              ? login_controls::LevelForm::ActivityControls
                                                               : login_controls::LevelForm::Name;
    // storedControls_ belongs to the control form opened last. A name save passes it too, but
    // levelSaveRequest does not use it there.
    FormRequest request
        = login_controls::levelSaveRequest(tab(1)->query(), form->values(), kind, formEditReference(), storedControls_);
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    if (reply && self && !self->isClosed())
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}

void LoginControlsController::setSelectedAccessLevel(const QString& levelId)
{
    if (selectedAccessLevel_ == levelId)
        return;
    selectedAccessLevel_ = levelId;
    emit selectedAccessLevelChanged();
}

QVariantList LoginControlsController::filterItems() const
{
    // The empty value of "All" is what filterHelper takes as no filter.
    QVariantList items{QVariantMap{{u"label"_s, u"All"_s}, {u"value"_s, QString()}}};
    for (const mivora::AccessControls& level : tab2Data()->records<mivora::AccessControls>())
        items << QVariantMap{{u"label"_s, text(level.accessName)}, {u"value"_s, text(level.id)}};
    return items;
}

void LoginControlsController::setLevelForm(bool pageControls, bool activityControls)
{
    // One signal covers both flags, so it is sent once even when a switch between control forms
    // changes the two together.
    if (isPageControlsForm_ == pageControls && isActivityControlsForm_ == activityControls)
        return;
    isPageControlsForm_ = pageControls;
    isActivityControlsForm_ = activityControls;
    emit levelFormChanged();
}

void LoginControlsController::setShowPasswordField(bool show)
{
    if (showPasswordField_ == show)
        return;
    showPasswordField_ = show;
    emit showPasswordFieldChanged();
}
