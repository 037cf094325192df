#pragma once

#include "member_enquiry.h"
#include "member_info.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <functional>

class FormModel;
class GlobalController;
class UploadSlot;

namespace register_enquiry {

struct Registration;

// What the registration form starts from: nothing (a new patient), a registered patient to edit, or an enquiry
// to register as a new patient.
struct RegistrationStart {
    const mivora::MemberInfo* patient = nullptr;
    const mivora::MemberEnquiry* enquiry = nullptr;
};

// The owner's state that the form shows and changes.
struct RegistrationOwner {
    UploadSlot* upload = nullptr;
    bool fileNumberEnabled = false;
    bool outsideIndia = false;
    std::function<void(bool)> setFileNumberEnabled;
    // The country typed; null leaves the country field without a change handler.
    std::function<void(bool)> setOutsideIndia;
};

// The registration form: the photo, the main card, "Additional Info" and "Address Info". A registered patient
// adds the day charge and discount and drops the first visit, registration type and patient type; an enquiry
// fills the fields it shares with a patient and keeps the new patient's others, with an optional numeric postcode
// and a State that is the state list for a clinic in India ("countryCode" "91") and free text elsewhere.
FormModel* registrationForm(const RegistrationStart& start, const RegistrationOwner& owner, GlobalController& global);

// The values of a filled registration form as they are saved now, or the banner that refuses them (the field it
// names then asks for the keyboard).
Registration registrationOf(const FormModel& form);

// A new patient's form that became the edit of the patient its first send stored: every field the person has not
// changed takes the stored patient's value (the file number, the patient type and the rest the server kept), and
// the new patient's choices an edit does not send (first visit, registration type) are locked.
void takeStoredPatient(FormModel& form, const mivora::MemberInfo& stored, GlobalController& global);
// Reads the patient `patientId` back from the server and fills the form as above, while it lives; a failed read
// leaves the form as it is (the update never blanks a file number, see `updateMemberBody`).
QCoro::Task<> readBackStoredPatient(QPointer<FormModel> form, QString patientId);

} // namespace register_enquiry
