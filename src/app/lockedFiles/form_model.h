#pragma once

#include "common_models.h"
#include "record_coding.h"
#include "submission.h"
#include "upload_slot.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// One rule of a form field. A rule answers with its message when the value breaks it, nothing otherwise.
struct FieldValidator {
    enum class Rule { Required, Numeric, MaxLength, MinLength, Email, Custom };
    Rule rule = Rule::Required;
    int length = 0;
    QString message;
    std::function<std::optional<QString>(const QVariant&)> custom;

    std::optional<QString> check(const QVariant& value) const;
};

// The rules with their fixed texts. Only `required` and `minLength` refuse an empty value; the others let it pass.
namespace form_validators {
inline const QString requiredText = QStringLiteral("This is Required");
inline const QString invalidNumberText = QStringLiteral("Invalid Number");
inline const QString invalidEmailText = QStringLiteral("This field requires a valid email address.");

FieldValidator required(QString message = requiredText);
FieldValidator numeric(QString message = invalidNumberText);
FieldValidator maxLength(int length, QString message = invalidNumberText);
FieldValidator minLength(int length, QString message);
FieldValidator email(QString message = invalidEmailText);
FieldValidator custom(std::function<std::optional<QString>(const QVariant&)> check);

// The first message of the rules in order, or nothing when the value keeps them all.
std::optional<QString> firstFailure(const std::vector<FieldValidator>& rules, const QVariant& value);
} // namespace form_validators

// The rules that follow the clinic's country code: "91" turns on the Indian rules.
namespace form_rules {
bool indianRules(const QString& countryCode);
// Contact numbers: numeric; with "91" also at most 10 characters and, when `exactLength`, at least 10
// ("Invalid Number" for both).
std::vector<FieldValidator> contactNumber(const QString& countryCode, bool exactLength = true);
// Postcodes: with "91" numeric and exactly 6 characters; otherwise a required free text.
std::vector<FieldValidator> postcode(const QString& countryCode);
} // namespace form_rules

// One field of a form. Editors write every edit through `edit`, which runs the change handler and, once the
// field has been changed, its rules. The editor shown is chosen by `kind`.
//
// Values by kind: text for the text kinds and type-aheads; "y-MM-dd" for a date; for a date range the text
// "y-MM-dd 00:00:00.000 - y-MM-dd 00:00:00.000" that `date_time_handler::dateFromRangePicker` splits; "HH:mm"
// for a time; the digits of the national number for a phone (its country in `regionCode`).
class FormField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Fields come from a FormModel")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    // What a screen reader calls the field: its label, or while it has none its unlabelled name.
    Q_PROPERTY(QString spokenName READ spokenName NOTIFY labelChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(int part READ part CONSTANT)
    Q_PROPERTY(QVariantList items READ items CONSTANT)
    // The items as entries of a searchable drop-down: {id, searchValue, mainValue, subText}.
    Q_PROPERTY(QVariantList searchEntries READ searchEntries CONSTANT)
    Q_PROPERTY(bool digitsOnly READ digitsOnly CONSTANT)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    // The value as editors show it: "" for none.
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Whether the field can answer with a message (it has rules, or is a phone number): its cell keeps the room of
    // one, so a message never moves the fields below.
    Q_PROPERTY(bool mayRefuse READ mayRefuse CONSTANT)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    Q_PROPERTY(QString iconText READ iconText CONSTANT)
    Q_PROPERTY(QString sideText READ sideText CONSTANT)
    Q_PROPERTY(bool sideTextAsButton READ sideTextAsButton CONSTANT)
    Q_PROPERTY(bool labelIsButton READ labelIsButton CONSTANT)
    // Text fields: a button at the end of the field ("" for none), named for the keyboard and screen readers.
    Q_PROPERTY(QString actionName READ actionName CONSTANT)
    // Dates: the end button asks for a number in a sheet with this title ("" for a plain button).
    Q_PROPERTY(QString promptTitle READ promptTitle CONSTANT)
    Q_PROPERTY(QString infoTitle READ infoTitle CONSTANT)
    Q_PROPERTY(QString infoMessage READ infoMessage CONSTANT)
    Q_PROPERTY(int lines READ lines CONSTANT)
    Q_PROPERTY(UploadSlot* uploadSlot READ uploadSlot CONSTANT)
    Q_PROPERTY(QString uploadFolder READ uploadFolder CONSTANT)
    Q_PROPERTY(int choiceIndex READ choiceIndex NOTIFY valueChanged)
    // Choices: the editor offers to empty the field (an optional pick).
    Q_PROPERTY(bool clearable READ clearable CONSTANT)
    // Text fields: the first letter of each word is made a capital as it is typed.
    Q_PROPERTY(bool capitalisesWords READ capitalisesWords CONSTANT)
    // Dates: the chosen day at local noon (invalid while none), and the first and last days offered. Noon, as
    // a day's start may not exist in local time and QML turns a bare date into UTC's start of day.
    Q_PROPERTY(QDateTime dateValue READ dateValue NOTIFY valueChanged)
    Q_PROPERTY(QDateTime rangeStart READ rangeStart NOTIFY valueChanged)
    Q_PROPERTY(QDateTime rangeEnd READ rangeEnd NOTIFY valueChanged)
    Q_PROPERTY(QDateTime firstDate READ firstDate CONSTANT)
    Q_PROPERTY(QDateTime lastDate READ lastDate CONSTANT)
    // Times: the hour and minute of the value, -1 while none.
    Q_PROPERTY(int hour READ hour NOTIFY valueChanged)
    Q_PROPERTY(int minute READ minute NOTIFY valueChanged)
    // Phones: the country whose numbering rules the number follows ("IN").
    Q_PROPERTY(QString regionCode READ regionCode WRITE setRegionCode NOTIFY regionCodeChanged)
    // Type-aheads: the server's suggestions for the text typed last.
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
public:
    enum class Kind {
        Text,
        Number,
        Email,
        Password,
        MultiLine,
        DropDown,
        SearchableDropDown,
        Date,
        Time,
        Switch,
        CheckBox,
        Radio,
        Phone,
        Heading,
        Image,
        TypeAhead,
        DateRange,
        Chips, // a row of chips: the value is a list of {"text", "icon", "alert"}; nothing is sent
    };
    Q_ENUM(Kind)

    // The suggestions for a typed text (3 characters or more); a failure gives none.
    using SuggestionSource = std::function<QCoro::Task<QStringList>(QString)>;

    struct Setup {
        QString name;
        Kind kind = Kind::Text;
        QString label;
        QVariant initialValue;
        std::vector<FieldValidator> validators;
        QString hint;
        int part = 1; // the cell: 1 OnePart ... 4 FourPart
        QVariantList items; // choices: maps with "label" and "value"
        bool enabled = true;
        bool digitsOnly = false;
        std::function<void(FormField&)> onChanged;
        bool visible = true;
        common_models::IconGlyph icon; // headings: the card's header icon; text fields: an icon in front
        QString sideText; // check boxes: a text at the row's far end, or a second flat button
        bool sideTextAsButton = false;
        bool labelAsButton = false; // check boxes: the label as a flat button that does nothing
        QString infoTitle; // switches: an information button in front of the row
        QString infoMessage;
        int lines = 1; // multi-line fields: height in lines
        QPointer<UploadSlot> uploadSlot; // picture rows: the controller's picture slot
        QString uploadFolder;
        QDate firstDate{1900, 1, 1}; // dates and ranges: the days offered
        QDate lastDate{2100, 12, 31};
        QString regionCode = QStringLiteral("IN"); // phones
        SuggestionSource suggest; // type-aheads
        bool clearable = false; // choices: can be emptied again
        bool capitalWords = false; // text fields: words capitalised as typed
        QString actionName; // text fields: the button at the end
        std::function<void(FormField&)> onAction;
        QString promptTitle;
        std::function<bool(FormField&, const QString&)> onPrompt;
    };

    // Typed texts shorter than this ask for no suggestions.
    static constexpr int minimumSuggestLength = 3;

    explicit FormField(Setup setup, QObject* parent = nullptr);

    // Building a field after `FormModel::add`: each returns the field.
    FormField& initial(const QVariant& value);
    FormField& rules(std::vector<FieldValidator> validators);
    FormField& hintText(const QString& hint);
    // A field whose label is set later (from the record it shows) is called `name` by a screen reader until then.
    FormField& unlabelledName(const QString& name);
    FormField& inPart(int part);
    FormField& choices(const QVariantList& items);
    FormField& digits();
    FormField& disabled();
    FormField& onChange(std::function<void(FormField&)> handler);
    FormField& leadingIcon(const common_models::IconGlyph& icon);
    FormField& sideText(const QString& text, bool asButton = false);
    FormField& labelAsButton();
    FormField& info(const QString& title, const QString& message);
    FormField& lineCount(int lines);
    // A picture row drawn from the slot's "firstImageName", "isFileSelected" and "isFileUploading".
    FormField& uploadArea(UploadSlot* slot, const QString& folder);
    FormField& hidden();
    // Choices: the editor offers a clear action, by mouse and by the Delete key.
    FormField& withClear();
    // Text fields: every edit capitalises the first letter of each word.
    FormField& wordsCapitalised();
    // Dates and ranges: only the days from `first` to `last` can be chosen.
    FormField& dateLimits(const QDate& first, const QDate& last);
    // Phones: the country of the number.
    FormField& phoneRegion(const QString& regionCode);
    // Type-aheads: suggestions of the patient records' `recordField` values from the server ("common/typeData"),
    // or from any other source.
    FormField& typeAheadOver(const QString& recordField);
    FormField& suggestFrom(SuggestionSource source);
    // Text fields: a button at the end of the field that runs `handler`.
    FormField& endAction(const QString& name, std::function<void(FormField&)> handler);
    // Dates: a button at the end of the field that asks for a whole number in a sheet titled `title`, its field
    // labelled `name`; `handler` takes the typed digits and says whether it used them (the sheet then closes).
    FormField& endPrompt(
        const QString& name, const QString& title, std::function<bool(FormField&, const QString&)> handler);

    QString name() const { return setup_.name; }
    Kind kind() const { return setup_.kind; }
    QString label() const { return setup_.label; }
    // A label that follows the owner's state (the date of birth shows the age in it).
    void setLabel(const QString& label);
    QString spokenName() const { return setup_.label.isEmpty() ? unlabelledName_ : setup_.label; }
    QString hint() const { return setup_.hint; }
    int part() const { return setup_.part; }
    QVariantList items() const { return setup_.items; }
    QVariantList searchEntries() const;
    bool digitsOnly() const { return setup_.digitsOnly; }
    QVariant value() const { return value_; }
    QString text() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    QString errorText() const { return errorText_; }
    bool mayRefuse() const { return !setup_.validators.empty() || setup_.kind == Kind::Phone; }
    // An invisible field is not shown, not validated and not sent.
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    QString iconFamily() const { return setup_.icon.family; }
    QString iconText() const;
    QString sideText() const { return setup_.sideText; }
    bool sideTextAsButton() const { return setup_.sideTextAsButton; }
    bool labelIsButton() const { return setup_.labelAsButton; }
    QString infoTitle() const { return setup_.infoTitle; }
    QString infoMessage() const { return setup_.infoMessage; }
    int lines() const { return setup_.lines; }
    UploadSlot* uploadSlot() const { return setup_.uploadSlot; }
    QString uploadFolder() const { return setup_.uploadFolder; }
    // Choices: the index of the item whose value is the field's value; -1 when none is (no choice shown).
    int choiceIndex() const;
    bool clearable() const { return setup_.clearable; }
    bool capitalisesWords() const { return setup_.capitalWords; }
    // The clear action: an edit to no value.
    Q_INVOKABLE void clear();
    bool changed() const { return changed_; }
    const std::vector<FieldValidator>& validators() const { return setup_.validators; }

    QDateTime dateValue() const;
    QDateTime rangeStart() const;
    QDateTime rangeEnd() const;
    QDateTime firstDate() const;
    QDateTime lastDate() const;
    int hour() const;
    int minute() const;
    QString regionCode() const { return regionCode_; }
    void setRegionCode(const QString& regionCode);
    QStringList suggestions() const { return suggestions_; }
    QString actionName() const { return setup_.actionName; }
    // The end button pressed.
    Q_INVOKABLE void runAction();
    QString promptTitle() const { return setup_.promptTitle; }
    // The prompt's number given; true when it was used.
    Q_INVOKABLE bool answerPrompt(const QString& digits);

    // Edits by the date, range and time editors; the day is the local date of the given date-time. An invalid
    // day clears the value.
    Q_INVOKABLE void editDate(const QDateTime& day);
    Q_INVOKABLE void editRange(const QDateTime& first, const QDateTime& last);
    Q_INVOKABLE void editTime(int hour, int minute);
    // Type-aheads: a suggestion chosen. It becomes the text and the list closes; replies still on their way
    // are dropped.
    Q_INVOKABLE void pick(const QString& suggestion);
    // Type-aheads: the list closed without a choice.
    Q_INVOKABLE void dismissSuggestions();

    // An edit by the person: takes the value, runs the change handler, then the rules.
    Q_INVOKABLE void edit(const QVariant& value);
    // Sets the value without counting as an edit (handlers filling other fields).
    void setValue(const QVariant& value);
    // Runs the rules and shows the first message; true when none fails. Headings, pictures, disabled and
    // invisible fields pass. A choice whose value is not among the items counts as no value.
    Q_INVOKABLE bool validate();
    // Shows `message` under the field, as a rule's message, until the field is edited or checked again.
    void tell(const QString& message) { setErrorText(message); }
    // The value as the form sends it: text for text kinds (even numbers), booleans for switches and check
    // boxes, the item's value for choices (null when the value is not among the items).
    mivora::Json sendValue() const;
    // Headings, pictures and chips hold no value of the form.
    bool holdsValue() const
    {
        return setup_.kind != Kind::Heading && setup_.kind != Kind::Image && setup_.kind != Kind::Chips;
    }

signals:
    void valueChanged();
    void labelChanged();
    void regionCodeChanged();
    void suggestionsChanged();
    void enabledChanged();
    void errorTextChanged();
    void visibleChanged();
    // The page should move the focus to this field and scroll it into view.
    void focusRequested();
    // The page should scroll this field into view, its message included, and leave the focus where it is.
    void revealRequested();

private:
    void setErrorText(const QString& text);
    bool isChoice() const;
    QVariant effectiveValue() const;
    void takeValue(const QVariant& value);
    void setSuggestions(const QStringList& suggestions);
    void requestSuggestions(const QString& text);

    QString unlabelledName_;
    Setup setup_;
    QVariant value_;
    bool enabled_ = true;
    bool visible_ = true;
    bool changed_ = false;
    QString errorText_;
    QString regionCode_;
    QStringList suggestions_;
    quint64 suggestGeneration_ = 0; // replies of older generations are dropped
};

// The fields of one form, in order. The owner builds it, the form page shows it, the owner reads its values.
class FormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Forms are built in C++")
    Q_PROPERTY(QQmlListProperty<FormField> fields READ fieldList CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
public:
    explicit FormModel(QObject* parent = nullptr);

    FormField& add(FormField::Setup setup);
    FormField& add(const QString& name, FormField::Kind kind, const QString& label = {});
    FormField* field(const QString& name) const;
    const std::vector<FormField*>& fields() const { return fields_; }
    int count() const { return static_cast<int>(fields_.size()); }
    QQmlListProperty<FormField> fieldList();

    // Validates every field; the first invalid one asks for the focus. True when all are valid.
    Q_INVOKABLE bool validate();
    // Name to sent value for every visible field that holds a value, in field order.
    mivora::Json values() const;

    // The navigator page that shows this form (0 while none does).
    quint64 pageId() const { return pageId_; }
    void setPageId(quint64 id) { pageId_ = id; }

    // What this form has sent, for sending it again after a lost reply.
    Submission& submission() { return submission_; }

private:
    std::vector<FormField*> fields_;
    quint64 pageId_ = 0;
    Submission submission_;
};
