#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

// Base of every screen controller. The registry runs the hooks: init right after construction, ready after the
// next drawn frame, close when the controller is disposed with its page. Overrides run the base hook too.
class Controller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the registry")
    Q_PROPERTY(QVariant arguments READ arguments CONSTANT)
public:
    explicit Controller(QObject* parent = nullptr);
    ~Controller() override;

    virtual void onInit();
    virtual void onReady();
    virtual void onClose();
    // What the dashboard runs when a screen that was opened already is chosen again; nothing by default.
    virtual void refresh();

    // The value that travelled with the navigation that created this controller.
    QVariant arguments() const { return arguments_; }
    void setArguments(const QVariant& arguments) { arguments_ = arguments; }
    bool isClosed() const { return closed_; }
    // The ready hook has run.
    bool isReady() const { return readyRun_; }

signals:
    void ready();

private:
    friend class ControllerRegistry;
    QVariant arguments_;
    bool closed_ = false;
    bool readyRun_ = false;
};
