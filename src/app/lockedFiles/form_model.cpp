#include "form_model.h"

#include <QRegularExpression>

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
    static const QRegularExpression email(QStringLiteral(
        "^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.[A-Za-z]{2,}$"));
    return email.match(text).hasMatch();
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

QString FormField::kindName() const
{
    switch (setup_.kind) {
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Number:
        return QStringLiteral("number");
    case Kind::Email:
        return QStringLiteral("email");
    case Kind::Password:
        return QStringLiteral("password");
    case Kind::MultiLine:
        return QStringLiteral("multiline");
    case Kind::DropDown:
        return QStringLiteral("dropdown");
    case Kind::SearchableDropDown:
        return QStringLiteral("searchable");
    case Kind::Date:
        return QStringLiteral("date");
    case Kind::Time:
        return QStringLiteral("time");
    case Kind::Switch:
        return QStringLiteral("switch");
    case Kind::CheckBox:
        return QStringLiteral("checkbox");
    case Kind::Radio:
        return QStringLiteral("radio");
    case Kind::Phone:
        return QStringLiteral("phone");
    case Kind::Heading:
        return QStringLiteral("heading");
    case Kind::Image:
        return QStringLiteral("image");
    }
    return QStringLiteral("text");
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

void FormField::edit(const QVariant& value)
{
    changed_ = true;
    setValue(value);
    if (setup_.onChanged)
        setup_.onChanged(*this);
    validate();
}

bool FormField::validate()
{
    if (!holdsValue() || !enabled_ || !visible_) {
        setErrorText({});
        return true;
    }
    const auto failure = form_validators::firstFailure(setup_.validators, effectiveValue());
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

FormModel::FormModel(QObject* parent) : QObject(parent) {}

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
        this, &fields_, [](QQmlListProperty<FormField>* list) -> qsizetype {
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
