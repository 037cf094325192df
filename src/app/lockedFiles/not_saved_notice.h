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
// scrolled into view, its words included; the keyboard stays where it is. Words with a parting lead are of a
// change still to be applied: a form left while any of them show leaves a banner that says so behind it, held
// until the person dismisses it.
class NotSavedNotice : public QObject {
    Q_OBJECT
public:
    // One field's words: `told` under the field, `sentence` in the banner, `parting` in the banner left behind
    // when the form goes with them.
    struct Words {
        FormField* field = nullptr;
        QString told;
        QString sentence;
        QString parting = {};
    };

    // Puts `words` on `form` (in place of any words it showed before), led in the banner by `lead`. With no words
    // the banner says `lead` alone and hides itself as any warning. With a `partingLead`, leaving the form while
    // words show holds a banner of that lead and the parting sentences of the words still shown.
    static void show(FormModel& form, const QString& lead, const std::vector<Words>& words, QString partingLead = {});
    // The form leaves the screen: its words and banner go (a parting banner stays, see above).
    static void drop(FormModel* form);

    ~NotSavedNotice() override;

private:
    struct Held {
        QPointer<FormField> field;
        QString told;
        QString sentence;
        QString parting;
    };

    NotSavedNotice(FormModel& form, QString lead, QString partingLead, const std::vector<Words>& words);
    // The field's words changed: gone from the banner unless they are still its own.
    void fieldChanged(FormField* field);
    QString bannerText() const;

    QString lead_;
    QString partingLead_;
    std::vector<Held> held_;
    quint64 banner_ = 0;
};
