#pragma once

#include "list_controller.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QQmlEngine>
#include <QString>

class MemberProfileController;

// "Writing Pad": the profile patient's writing-pad images, newest day first; each can be deleted.
class MemberTimelineController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString pageTitle READ pageTitle CONSTANT)
public:
    MemberTimelineController();
    ~MemberTimelineController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;

    // After the delete right and the question, the soft delete of the image; then the list from page one.
    Q_INVOKABLE void deleteMedia(const QString& mediaId);
    QCoro::Task<> deleteMediaData(QString mediaId);
    // The day of a listed image as "dd-MMM-y".
    Q_INVOKABLE QString mediaDayText(const QString& mediaId) const;

    QString pageTitle() const { return pageTitle_; }

private:
    QPointer<MemberProfileController> profile_;
    QString pageTitle_;
};
