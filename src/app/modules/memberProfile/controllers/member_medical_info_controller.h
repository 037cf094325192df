#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "media_groups.h"
#include "member_info.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <optional>
#include <vector>

class MemberProfileController;
class UploadSlot;

// The requests of the profile's media pages, apart from the controllers so that they can be checked alone.
namespace member_media_pages {

// The list templates: the reports' ("Media Entry") and the writing pad's ("Media Info").
mivora::Json reportQuery();
mivora::Json writingQuery();
// The conditions before {"status": 1}: the patient's media of one kind ("Before", "After" or "Writing").
std::vector<mivora::Json> conditions(const QString& memberId, const QString& entryType);

// A report's save: the last page request with "useData" {"profileImage", "memberId", "entryType", then the
// form's values with an empty date made today}; an insert for "0", else an update of that report. Nothing
// without an image.
std::optional<FormRequest> reportSave(mivora::Json listQuery, mivora::Json values, const QString& entryType,
    const QString& editReference, const QString& imageName, const QString& memberId, const QString& today);

} // namespace member_media_pages

// "Before & After": the profile patient's before or after reports (the route's "selectedTitle"), grouped by day;
// a report is added, changed or deleted on the common form page with its image.
class MemberMedicalInfoController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString pageTitle READ pageTitle CONSTANT)
    Q_PROPERTY(QString selectedTitle READ selectedTitle CONSTANT)
    Q_PROPERTY(MediaGroupRows* mediaGroups READ mediaGroups CONSTANT)
    Q_PROPERTY(UploadSlot* upload READ upload CONSTANT)
public:
    MemberMedicalInfoController();
    ~MemberMedicalInfoController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    QString pageTitle() const { return pageTitle_; }
    QString selectedTitle() const { return selectedTitle_; }
    MediaGroupRows* mediaGroups() const { return groups_; }
    UploadSlot* upload() const { return upload_; }

private:
    void regroup();

    QPointer<MemberProfileController> profile_;
    QString selectedTitle_;
    QString pageTitle_;
    MediaGroupRows* groups_;
    UploadSlot* upload_;
};
