#pragma once

#include "business_info.h"
#include "form_actions.h"
#include "form_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>

class VariantListModel;

// The two clinic-settings forms of the settings drawer: the clinic's details and the software presets. Both
// are built from the shared clinic record as it is when they open, and saved by one update of that record
// that carries only the form's own fields.
namespace clinic_forms {

inline const QString clinicKind = QStringLiteral("Clinic");
inline const QString presetsKind = QStringLiteral("Presets");
inline const QString logoFolder = QStringLiteral("profilePicture");

// The choice lists the forms offer, each a list of {"label", "value"} maps.
struct Choices {
    QVariantList states;
    QVariantList accountTypes;
    QVariantList languages;
    QVariantList paymentMethods;
};

// The rows of a list model as {"label", "value"} maps.
QVariantList choiceItems(const VariantListModel* list);

// The value when one of the items holds it, else nothing: the drop-down then shows no choice.
QVariant choiceOrNothing(const QVariantList& items, const QString& value);

// The first text of a preset: integers in plain digits, reals in their shortest decimal form that always has
// a fractional part (500 is "500.0", a half "0.5").
QString presetText(std::int64_t value);
QString presetText(double value);

// A number field's text as sent: a point left at either end by an edit is completed ("500." is "500", ".5"
// is "0.5"); anything else is sent as it stands.
QString numericText(const QString& text);

// Typing into a number field: an edit may add digits only. Characters other than digits already in the text
// (the point of a real preset) stay where they are and may be deleted, but an edit that adds any is undone.
void acceptDigitsOnly(FormField& field);

// The clinic's details: the logo row drawn from `upload`, then the cards "Business
// Information", "Address", "Social", "Bank Information" and "Invoice Info". The rules follow the record's
// country code ("91": Indian contact numbers, postcodes and the state list).
FormModel* clinicInfoForm(const mivora::BusinessInfo& clinic, const Choices& choices, UploadSlot* upload);

// The presets: the four patient types' charges, the case-appointment and general presets with their switches,
// and the messaging, SMS, e-mail and printing rules. 45 fields.
FormModel* softwarePresetForm(const mivora::BusinessInfo& clinic, const Choices& choices);

// The names of the preset number fields (their texts are sent through `numericText`).
const QStringList& presetNumberKeys();

// The update of the clinic record: "useMessage" kind + " Info", "useData" the form's values (for the clinic
// kind led by "profileImage" = `logoName`), "useUpdateWhere" the record's "_id"; PUT "common/updateOne".
FormRequest saveRequest(
    const QString& kind, const FormModel& form, const QString& logoName, const std::string& clinicId);

} // namespace clinic_forms
