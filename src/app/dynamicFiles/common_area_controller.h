#pragma once

#include "controller.h"
#include "form_actions.h"
#include "form_model.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

class GlobalController;
class ListController;

// The common form page: shows the form its owner handed over, runs the owner's save on Save and the owner's
// delete after the confirmation. A list controller's form keeps its owner and saves and deletes through it;
// other forms run the map's triggers. Each opening brings its own arguments (common_utils::commonAreaArguments).
class CommonAreaController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY formChanged)
    Q_PROPERTY(QString formTitle READ formTitle NOTIFY formChanged)
    Q_PROPERTY(QString formMode READ formMode NOTIFY formChanged)
    Q_PROPERTY(bool showDelete READ showDelete NOTIFY formChanged)
    Q_PROPERTY(bool deleteVisible READ deleteVisible NOTIFY formChanged)
    Q_PROPERTY(FormModel* formFields READ form NOTIFY formChanged)
public:
    CommonAreaController();
    ~CommonAreaController() override;

    void onInit() override;
    void onReady() override;

    QString pageTitle() const { return pageTitle_; }
    QString formTitle() const { return formTitle_; }
    QString formMode() const { return formMode_; }
    bool showDelete() const { return showDelete_; }
    // The delete button shows in "EDIT" mode when the owner allows it.
    bool deleteVisible() const { return showDelete_ && formMode_ == u"EDIT"; }
    FormModel* form() const { return form_; }
    // The navigator page this controller belongs to: the form page itself.
    quint64 pageId() const { return pageId_; }
    // The list controller whose form this is; null for other forms and once that controller is gone.
    ListController* owner() const;

    // The form edits the record it had saved before: "EDIT" mode with its title.
    void turnToEdit();

    // Save: runs the owner's save trigger (the page has taken the focus from the fields first).
    Q_INVOKABLE void commonButtonClick();
    // Delete: asks "Are you sure?"; "Delete" runs the owner's delete trigger.
    Q_INVOKABLE void askDelete();
    QCoro::Task<bool> confirmDelete();

signals:
    void formChanged();

private:
    QString pageTitle_;
    QString formTitle_;
    QString formMode_ = QStringLiteral("NEW");
    bool showDelete_ = true;
    QPointer<FormModel> form_;
    FormAction saveButtonTrigger_;
    FormAction triggerConfirmBox_;
    QPointer<ListController> owner_;
    bool listOwned_ = false;
    int deleteIndex_ = -1;
    quint64 pageId_ = 0;
    QPointer<GlobalController> global_;
};
