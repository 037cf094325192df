#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <functional>

// The file picker of the uploads. C++ asks with `pick`; the QML dialog (`ImagePickerDialog`) hears
// `pickRequested`, shows the system's file dialog and answers with `answer`. Tests install a chooser instead.
class ImagePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
public:
    using Chooser = std::function<QStringList(bool multiple)>;

    static ImagePicker& instance();
    static ImagePicker* create(QQmlEngine*, QJSEngine*);

    // Local paths of the picked images, in the picker's order; empty when nothing was picked, when no dialog
    // listens, or when another pick is still open.
    QCoro::Task<QStringList> pick(bool multiple);
    // The dialog's answer; an empty list means cancelled.
    Q_INVOKABLE void answer(const QList<QUrl>& files);

    // Replaces the dialog (tests); an empty chooser puts the dialog back.
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    bool picking() const { return picking_; }

signals:
    void pickRequested(bool multiple);
    void answered(const QStringList& paths);
    void pickingChanged();

private:
    ImagePicker() = default;
    Chooser chooser_;
    bool picking_ = false;
};
