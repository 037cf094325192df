#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class FormField;
class FormModel;

// What of a person's change a form could not save, in words that stay until the person deals with it: each field
// concerned says so under it, and a warning banner says it of them all. A field's words go when it is edited or
// checked again (a Save checks every field); the banner loses its sentence then, and goes with the last one, or
// when the form goes (its page left) or lets it go (`drop`, a dialog closed). The first field concerned is
// scrolled into view, its words included; the keyboard stays where it is.
class NotSavedNotice : public QObject {
    Q_OBJECT
public:
    // One field's words: `told` under the field, `sentence` in the banner.
    struct Words {
        FormField* field = nullptr;
        QString told;
        QString sentence;
    };

    // Puts `words` on `form` (in place of any words it showed before), led in the banner by `lead`. With no words
    // the banner says `lead` alone and hides itself as any warning.
    static void show(FormModel& form, const QString& lead, const std::vector<Words>& words);
    // The form leaves the screen: its words and banner go.
    static void drop(FormModel* form);

    ~NotSavedNotice() override;

private:
    struct Held {
        QPointer<FormField> field;
        QString told;
        QString sentence;
    };

    NotSavedNotice(FormModel& form, QString lead, const std::vector<Words>& words);
    // The field's words changed: gone from the banner unless they are still its own.
    void fieldChanged(FormField* field);
    QString bannerText() const;

    QString lead_;
    std::vector<Held> held_;
    quint64 banner_ = 0;
};
