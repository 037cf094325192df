/*
 * Unpacks the navigation arguments in onInit into the state later calls read: title, mode, form,
 * owner and triggers. Whether save and delete go through a list is settled there by listOwned_,
 * which stays set when the owner goes, so such a form does not fall back to the triggers. onReady
 * lifts the saving flag that commonButtonClick checks before it starts a save.
 */
#include "common_area_controller.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_utils.h"

#include <QTimer>

using namespace Qt::StringLiterals;

CommonAreaController::CommonAreaController()
    : global_(&ControllerRegistry::instance().find<GlobalController>())
{
}

CommonAreaController::~CommonAreaController() = default;

void CommonAreaController::onInit()
{
    Controller::onInit();
    pageId_ = Navigator::instance().currentPageId();
    const QVariantMap map = arguments().toMap();
    if (map.isEmpty()) {
        // Nothing to show: leave at once (after the page has been built).
        const quint64 page = pageId_;
        // With this as its context, the timer does not fire once the controller has been
        // destroyed.
        QTimer::singleShot(0, this, [page] { common_utils::closeFormPage(page); });
        return;
    }
    formTitle_ = map.value(u"formTitle"_s).toString();
    formMode_ = map.value(u"formMode"_s).toString();
    showDelete_ = map.value(u"showDelete"_s, true).toBool();
    saveButtonTrigger_ = map.value(u"saveButtonTrigger"_s).value<FormAction>();
    triggerConfirmBox_ = map.value(u"deleteButtonTrigger"_s).value<FormAction>();
    owner_ = common_utils::formOwnerOf(map);
    listOwned_ = !owner_.isNull();
    deleteIndex_ = common_utils::deleteIndexOf(map);
    form_ = qobject_cast<FormModel*>(map.value(u"formFields"_s).value<QObject*>());
    if (form_) {
        // The page owns the form from now on; a form handed to an earlier page is not taken again.
        form_->setParent(this);
        form_->setPageId(pageId_);
        QQmlEngine::setObjectOwnership(form_, QQmlEngine::CppOwnership);
        ControllerRegistry::instance().find<GlobalController>().setInnerFormKey(form_);
    }
    // With the form title "Staff", mode "EDIT" gives "Edit Staff"; another mode, or none in the
    // map, gives "New Staff".
    pageTitle_ = (formMode_ == u"EDIT" ? u"Edit "_s : u"New "_s) + formTitle_;
    emit formChanged();
}

void CommonAreaController::turnToEdit()
{
    formMode_ = u"EDIT"_s;
    pageTitle_ = u"Edit "_s + formTitle_;
    emit formChanged();
}

void CommonAreaController::onReady()
{
    Controller::onReady();
    if (global_)
        global_->setSaving(false);
}

ListController* CommonAreaController::owner() const
{
    return owner_.data();
}

void CommonAreaController::commonButtonClick()
{
    if (global_ && global_->isSaving())
        return;
    if (listOwned_)
        common_utils::innerPageValidation(owner_.data()); // an owner that is gone saves nothing
    else if (saveButtonTrigger_.run)
        saveButtonTrigger_.run();
}

void CommonAreaController::askDelete()
{
    confirmDelete();
}

QCoro::Task<bool> CommonAreaController::confirmDelete()
{
    // The controller may be deleted while the dialog is open, so after the wait its members are
    // reached only through this guard.
    QPointer<CommonAreaController> self(this);
    const bool accepted = co_await DialogService::instance().confirm(
        u"Are you sure?"_s, u"You won't be able to revert this!"_s, u"Delete"_s, true);
    // disposePage runs onClose first and deletes later, so a controller can still exist here and
    // already be closed.
    if (!accepted || !self || self->isClosed())
        co_return false;
    if (self->listOwned_) {
        if (!self->owner_ || self->deleteIndex_ < 0)
            co_return false;
        api_utils::commonDeleteFormData(self->owner_, self->deleteIndex_); // not awaited
    } else if (self->triggerConfirmBox_.run) {
        self->triggerConfirmBox_.run();
    }
    // True says the dialog was accepted, not that the record is gone.
    co_return true;
}
