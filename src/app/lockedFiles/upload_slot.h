#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// What the owning controller does once files are uploaded: the multi-file and writing-pad uploads call these.
class UploadHooks {
public:
    virtual ~UploadHooks() = default;

    // Records one stored file as a media record of the patient (the upload does not wait for it).
    virtual void saveMediaData(const QString& fileName) = 0;
    // Records the writing-pad image named by the slot's `writingImageName`; clears `isSavingSignature` when done.
    virtual void saveWritingData() = 0;
    // Refetches the list tab `index` with the reason "server".
    virtual void refetchAfterUpload(int index) = 0;
};

// The picture slot of a controller: the members the upload operations read and set. A child of its controller,
// which offers it as its `upload` property; the picture areas bind to it and pass it to `MediaUploads`.
class UploadSlot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Offered by a controller as its upload")
    Q_PROPERTY(QString firstImageName READ firstImageName WRITE setFirstImageName NOTIFY firstImageNameChanged)
    Q_PROPERTY(bool isFileSelected READ isFileSelected WRITE setFileSelected NOTIFY isFileSelectedChanged)
    Q_PROPERTY(bool isFileUploading READ isFileUploading WRITE setFileUploading NOTIFY isFileUploadingChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool isSavingSignature READ isSavingSignature WRITE setSavingSignature NOTIFY isSavingSignatureChanged)
    Q_PROPERTY(QString writingImageName READ writingImageName WRITE setWritingImageName NOTIFY writingImageNameChanged)
public:
    // `hooks` (usually the owner itself) is needed by the multi-file and writing-pad uploads only.
    explicit UploadSlot(QObject* owner, UploadHooks* hooks = nullptr);
    ~UploadSlot() override;

    UploadHooks* hooks() const { return hooks_; }

    QString firstImageName() const { return firstImageName_; }
    void setFirstImageName(const QString& name);
    bool isFileSelected() const { return isFileSelected_; }
    void setFileSelected(bool selected);
    bool isFileUploading() const { return isFileUploading_; }
    void setFileUploading(bool uploading);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    bool isSavingSignature() const { return isSavingSignature_; }
    void setSavingSignature(bool saving);
    QString writingImageName() const { return writingImageName_; }
    void setWritingImageName(const QString& name);

signals:
    void firstImageNameChanged();
    void isFileSelectedChanged();
    void isFileUploadingChanged();
    void selectedIndexChanged();
    void isSavingSignatureChanged();
    void writingImageNameChanged();

private:
    UploadHooks* hooks_;
    QString firstImageName_;
    bool isFileSelected_ = false;
    bool isFileUploading_ = false;
    int selectedIndex_ = 0;
    bool isSavingSignature_ = false;
    QString writingImageName_;
};
