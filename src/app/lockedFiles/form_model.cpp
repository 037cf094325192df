#include "form_model.h"

#include "date_time_handler.h"
#include "phone_number_validator.h"
#include "search_helpers.h"
#include "shared_operations.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace {

QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

bool isEmptyValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return false;
    case QMetaType::QVariantList:
        return value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return value.toMap().isEmpty();
    default:
        return value.toString().trimmed().isEmpty();
    }
}

bool isNumberText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text.trimmed()).hasMatch();
}

bool isEmailText(const QString& text)
{
    static const QRegularExpression email(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.[A-Za-z]{2,}$"));
    return email.match(text).hasMatch();
}

// The day of a "y-MM-dd" text (a time after it is ignored); invalid for other text.
QDate serverDate(const QString& text)
{
    static const QRegularExpression day(QStringLiteral("^(\\d{1,4})-(\\d{2})-(\\d{2})(?:$|[ T])"));
    const auto match = day.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

QDateTime noonOf(const QDate& day)
{
    return day.isValid() ? QDateTime(day, QTime(12, 0)) : QDateTime();
}

QTime timeOfDay(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^([01]?\\d|2[0-3]):([0-5]\\d)$"));
    const auto match = time.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    return QTime(match.captured(1).toInt(), match.captured(2).toInt());
}

mivora::Json variantToJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantList: {
        mivora::Json out = mivora::Json::array();
        for (const QVariant& element : value.toList())
            out.push_back(variantToJson(element));
        return out;
    }
    case QMetaType::QVariantMap: {
        mivora::Json out = mivora::Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out[it.key().toStdString()] = variantToJson(it.value());
        return out;
    }
    default:
        return value.toString().toStdString();
    }
}

// The server's suggestions for a typed text; none for a text longer than the server takes as a pattern.
QCoro::Task<QStringList> typeAheadSuggestions(QString recordField, QString typed)
{
    if (common_utils::patternBytes(typed.toLower()) > common_utils::kMaxPatternBytes)
        co_return QStringList{};
    co_return co_await api_utils::searchTypeaHead(recordField, api_utils::typeAheadWhere(recordField, typed));
}

} // namespace

std::optional<QString> FieldValidator::check(const QVariant& value) const
{
    const QString text = valueText(value);
    bool ok = true;
    switch (rule) {
    case Rule::Required:
        ok = !isEmptyValue(value);
        break;
    case Rule::Numeric:
        ok = text.isEmpty() || isNumberText(text);
        break;
    case Rule::MaxLength:
        ok = text.size() <= length;
        break;
    case Rule::MinLength:
        ok = text.size() >= length;
        break;
    case Rule::Email:
        ok = text.isEmpty() || isEmailText(text);
        break;
    case Rule::Custom:
        return custom ? custom(value) : std::nullopt;
    }
    if (ok)
        return std::nullopt;
    return message;
}

namespace form_validators {

FieldValidator required(QString message)
{
    return {FieldValidator::Rule::Required, 0, std::move(message), {}};
}

FieldValidator numeric(QString message)
{
    return {FieldValidator::Rule::Numeric, 0, std::move(message), {}};
}

FieldValidator maxLength(int length, QString message)
{
    return {FieldValidator::Rule::MaxLength, length, std::move(message), {}};
}

FieldValidator minLength(int length, QString message)
{
    return {FieldValidator::Rule::MinLength, length, std::move(message), {}};
}

FieldValidator email(QString message)
{
    return {FieldValidator::Rule::Email, 0, std::move(message), {}};
}

FieldValidator custom(std::function<std::optional<QString>(const QVariant&)> check)
{
    return {FieldValidator::Rule::Custom, 0, {}, std::move(check)};
}

std::optional<QString> firstFailure(const std::vector<FieldValidator>& rules, const QVariant& value)
{
    for (const FieldValidator& rule : rules) {
        if (auto message = rule.check(value))
            return message;
    }
    return std::nullopt;
}

} // namespace form_validators

namespace form_rules {

bool indianRules(const QString& countryCode)
{
    return countryCode == u"91";
}

std::vector<FieldValidator> contactNumber(const QString& countryCode, bool exactLength)
{
    std::vector<FieldValidator> rules{form_validators::numeric()};
    if (indianRules(countryCode)) {
        rules.push_back(form_validators::maxLength(10));
        if (exactLength)
            rules.push_back(form_validators::minLength(10, form_validators::invalidNumberText));
    }
    return rules;
}

std::vector<FieldValidator> postcode(const QString& countryCode)
{
    if (indianRules(countryCode))
        return {form_validators::numeric(), form_validators::maxLength(6),
            form_validators::minLength(6, form_validators::invalidNumberText)};
    return {form_validators::required()};
}

} // namespace form_rules

FormField::FormField(Setup setup, QObject* parent)
    : QObject(parent)
    , setup_(std::move(setup))
    , value_(setup_.initialValue)
    , enabled_(setup_.enabled)
    , visible_(setup_.visible)
    , regionCode_(setup_.regionCode)
{
}

FormField& FormField::initial(const QVariant& value)
{
    setup_.initialValue = value;
    value_ = value;
    return *this;
}

FormField& FormField::rules(std::vector<FieldValidator> validators)
{
    setup_.validators = std::move(validators);
    return *this;
}

FormField& FormField::hintText(const QString& hint)
{
    setup_.hint = hint;
    return *this;
}

FormField& FormField::unlabelledName(const QString& name)
{
    unlabelledName_ = name;
    return *this;
}

FormField& FormField::inPart(int part)
{
    setup_.part = std::clamp(part, 1, 4);
    return *this;
}

FormField& FormField::choices(const QVariantList& items)
{
    setup_.items = items;
    return *this;
}

FormField& FormField::digits()
{
    setup_.digitsOnly = true;
    return *this;
}

FormField& FormField::disabled()
{
    setup_.enabled = false;
    enabled_ = false;
    return *this;
}

FormField& FormField::onChange(std::function<void(FormField&)> handler)
{
    setup_.onChanged = std::move(handler);
    return *this;
}

FormField& FormField::leadingIcon(const common_models::IconGlyph& icon)
{
    setup_.icon = icon;
    return *this;
}

FormField& FormField::endAction(const QString& name, std::function<void(FormField&)> handler)
{
    setup_.actionName = name;
    setup_.onAction = std::move(handler);
    return *this;
}

void FormField::runAction()
{
    if (setup_.onAction && enabled_)
        setup_.onAction(*this);
}

FormField& FormField::endPrompt(
    const QString& name, const QString& title, std::function<bool(FormField&, const QString&)> handler)
{
    setup_.actionName = name;
    setup_.promptTitle = title;
    setup_.onPrompt = std::move(handler);
    return *this;
}

bool FormField::answerPrompt(const QString& digits)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]+$"));
    if (!setup_.onPrompt || !enabled_ || !wholeNumber.match(digits).hasMatch())
        return false;
    return setup_.onPrompt(*this, digits);
}

FormField& FormField::sideText(const QString& text, bool asButton)
{
    setup_.sideText = text;
    setup_.sideTextAsButton = asButton;
    return *this;
}

FormField& FormField::labelAsButton()
{
    setup_.labelAsButton = true;
    return *this;
}

FormField& FormField::info(const QString& title, const QString& message)
{
    setup_.infoTitle = title;
    setup_.infoMessage = message;
    return *this;
}

FormField& FormField::lineCount(int lines)
{
    setup_.lines = std::max(1, lines);
    return *this;
}

FormField& FormField::uploadArea(UploadSlot* slot, const QString& folder)
{
    setup_.uploadSlot = slot;
    setup_.uploadFolder = folder;
    return *this;
}

FormField& FormField::hidden()
{
    setup_.visible = false;
    visible_ = false;
    return *this;
}

FormField& FormField::withClear()
{
    setup_.clearable = true;
    return *this;
}

FormField& FormField::wordsCapitalised()
{
    setup_.capitalWords = true;
    return *this;
}

void FormField::clear()
{
    if (enabled_ && setup_.clearable)
        edit(QString());
}

FormField& FormField::dateLimits(const QDate& first, const QDate& last)
{
    setup_.firstDate = first;
    setup_.lastDate = last;
    return *this;
}

FormField& FormField::phoneRegion(const QString& regionCode)
{
    setup_.regionCode = regionCode;
    regionCode_ = regionCode;
    return *this;
}

FormField& FormField::typeAheadOver(const QString& recordField)
{
    return suggestFrom([recordField](QString typed) { return typeAheadSuggestions(recordField, std::move(typed)); });
}

FormField& FormField::suggestFrom(SuggestionSource source)
{
    setup_.suggest = std::move(source);
    return *this;
}

void FormField::setLabel(const QString& label)
{
    if (setup_.label == label)
        return;
    setup_.label = label;
    emit labelChanged();
}

void FormField::setRegionCode(const QString& regionCode)
{
    if (regionCode.isEmpty() || regionCode_ == regionCode)
        return;
    regionCode_ = regionCode;
    emit regionCodeChanged();
    if (changed_)
        validate();
}

QVariantList FormField::searchEntries() const
{
    QVariantList out;
    out.reserve(setup_.items.size());
    for (const QVariant& item : setup_.items) {
        const QVariantMap map = item.toMap();
        const QString label = map.value(QStringLiteral("label")).toString();
        // An item may carry a second line (an abbreviation), which is searched as well.
        const QString subText = map.value(QStringLiteral("subText")).toString();
        out.append(QVariantMap{{QStringLiteral("id"), map.value(QStringLiteral("value"))},
            {QStringLiteral("searchValue"), common_utils::makeSearchValue(label, subText)},
            {QStringLiteral("mainValue"), label}, {QStringLiteral("subText"), subText}});
    }
    return out;
}

QString FormField::text() const
{
    return valueText(value_);
}

QDateTime FormField::dateValue() const
{
    return noonOf(serverDate(valueText(value_)));
}

QDateTime FormField::rangeStart() const
{
    return noonOf(serverDate(date_time_handler::dateFromRangePicker(valueText(value_)).at(0)));
}

QDateTime FormField::rangeEnd() const
{
    return noonOf(serverDate(date_time_handler::dateFromRangePicker(valueText(value_)).at(1)));
}

QDateTime FormField::firstDate() const
{
    return noonOf(setup_.firstDate);
}

QDateTime FormField::lastDate() const
{
    return noonOf(setup_.lastDate);
}

int FormField::hour() const
{
    const QTime time = timeOfDay(valueText(value_));
    return time.isValid() ? time.hour() : -1;
}

int FormField::minute() const
{
    const QTime time = timeOfDay(valueText(value_));
    return time.isValid() ? time.minute() : -1;
}

void FormField::editDate(const QDateTime& day)
{
    const QDate date = day.isValid() ? day.toLocalTime().date() : QDate();
    edit(date.isValid() ? date_time_handler::serverDateText(date) : QString());
}

void FormField::editRange(const QDateTime& first, const QDateTime& last)
{
    QDate from = first.isValid() ? first.toLocalTime().date() : QDate();
    QDate till = last.isValid() ? last.toLocalTime().date() : QDate();
    if (from.isValid() && till.isValid() && till < from)
        std::swap(from, till);
    edit(date_time_handler::dateRangeText(from, till));
}

void FormField::editTime(int hour, int minute)
{
    const QTime time(hour, minute);
    edit(time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString());
}

void FormField::pick(const QString& suggestion)
{
    takeValue(suggestion);
    dismissSuggestions();
}

void FormField::dismissSuggestions()
{
    ++suggestGeneration_;
    setSuggestions({});
}

void FormField::setSuggestions(const QStringList& suggestions)
{
    if (suggestions_ == suggestions)
        return;
    suggestions_ = suggestions;
    emit suggestionsChanged();
}

void FormField::requestSuggestions(const QString& text)
{
    const quint64 generation = ++suggestGeneration_;
    if (text.size() < minimumSuggestLength || !setup_.suggest) {
        setSuggestions({});
        return;
    }
    QPointer<FormField> self(this);
    const auto current = [self, generation] { return self && self->suggestGeneration_ == generation; };
    setup_.suggest(text).then(
        [self, current](const QStringList& suggestions) {
            if (current())
                self->setSuggestions(suggestions);
        },
        [self, current](const std::exception&) {
            if (current())
                self->setSuggestions({});
        });
}

void FormField::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    if (!visible_)
        setErrorText({});
    emit visibleChanged();
}

QString FormField::iconText() const
{
    if (setup_.icon.codePoint != 0)
        return QString::fromUcs4(&setup_.icon.codePoint, 1);
    return setup_.icon.materialName;
}

bool FormField::isChoice() const
{
    return setup_.kind == Kind::DropDown || setup_.kind == Kind::SearchableDropDown || setup_.kind == Kind::Radio;
}

int FormField::choiceIndex() const
{
    if (!isChoice() || !value_.isValid() || value_.isNull())
        return -1;
    for (qsizetype i = 0; i < setup_.items.size(); ++i) {
        if (setup_.items.at(i).toMap().value(QStringLiteral("value")) == value_)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant FormField::effectiveValue() const
{
    if (isChoice() && choiceIndex() < 0)
        return {};
    return value_;
}

void FormField::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit enabledChanged();
}

void FormField::setValue(const QVariant& value)
{
    if (value_ == value && value_.typeId() == value.typeId())
        return;
    value_ = value;
    emit valueChanged();
}

void FormField::takeValue(const QVariant& value)
{
    changed_ = true;
    setValue(value);
    if (setup_.onChanged)
        setup_.onChanged(*this);
    validate();
}

void FormField::edit(const QVariant& value)
{
    const bool capitalise = setup_.capitalWords && value.typeId() == QMetaType::QString;
    const QVariant taken = capitalise ? QVariant(common_utils::capitaliseWords(value.toString())) : value;
    takeValue(taken);
    if (setup_.kind == Kind::TypeAhead)
        requestSuggestions(valueText(taken));
}

bool FormField::validate()
{
    if (!holdsValue() || !enabled_ || !visible_) {
        setErrorText({});
        return true;
    }
    auto failure = form_validators::firstFailure(setup_.validators, effectiveValue());
    // A phone number must be one of its country's, whatever rules the owner gave.
    if (!failure && setup_.kind == Kind::Phone) {
        const QString number = valueText(value_);
        if (!number.isEmpty() && !phone_numbers::isValidForRegion(number, regionCode_))
            failure = form_validators::invalidNumberText;
    }
    setErrorText(failure.value_or(QString()));
    return !failure;
}

void FormField::setErrorText(const QString& text)
{
    if (errorText_ == text)
        return;
    errorText_ = text;
    emit errorTextChanged();
}

mivora::Json FormField::sendValue() const
{
    switch (setup_.kind) {
    case Kind::Switch:
    case Kind::CheckBox:
        return value_.toBool();
    case Kind::DropDown:
    case Kind::SearchableDropDown:
    case Kind::Radio:
        return variantToJson(effectiveValue());
    default:
        return valueText(value_).toStdString();
    }
}

FormModel::FormModel(QObject* parent)
    : QObject(parent)
{
}

FormField& FormModel::add(FormField::Setup setup)
{
    auto* field = new FormField(std::move(setup), this);
    QQmlEngine::setObjectOwnership(field, QQmlEngine::CppOwnership);
    fields_.push_back(field);
    return *field;
}

FormField& FormModel::add(const QString& name, FormField::Kind kind, const QString& label)
{
    FormField::Setup setup;
    setup.name = name;
    setup.kind = kind;
    setup.label = label;
    return add(std::move(setup));
}

FormField* FormModel::field(const QString& name) const
{
    for (FormField* field : fields_) {
        if (field->name() == name)
            return field;
    }
    return nullptr;
}

QQmlListProperty<FormField> FormModel::fieldList()
{
    return QQmlListProperty<FormField>(
        this, &fields_,
        [](QQmlListProperty<FormField>* list) -> qsizetype {
            return static_cast<qsizetype>(static_cast<std::vector<FormField*>*>(list->data)->size());
        },
        [](QQmlListProperty<FormField>* list, qsizetype index) -> FormField* {
            return static_cast<std::vector<FormField*>*>(list->data)->at(static_cast<size_t>(index));
        });
}

bool FormModel::validate()
{
    FormField* firstInvalid = nullptr;
    for (FormField* field : fields_) {
        if (!field->validate() && !firstInvalid)
            firstInvalid = field;
    }
    if (firstInvalid)
        emit firstInvalid->focusRequested();
    return firstInvalid == nullptr;
}

mivora::Json FormModel::values() const
{
    mivora::Json out = mivora::Json::object();
    for (const FormField* field : fields_) {
        if (field->holdsValue() && field->visible())
            out[field->name().toStdString()] = field->sendValue();
    }
    return out;
}
