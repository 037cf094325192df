#pragma once

#include <QObject>

class QQuickWindow;

// Enter and Return press the focused button as Space does (Quick Controls buttons take Space only). Installed
// on the window once; text fields and other items keep their own Enter.
class ButtonKeys : public QObject {
    Q_OBJECT
public:
    static void install(QQuickWindow* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ButtonKeys(QQuickWindow* window);
    QQuickWindow* window_;
};
