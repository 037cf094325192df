/*
 * Holds the application's screens as one constant list and answers lookups on it. Each row is made
 * by `screen`, with a controller type or without one, and rows meant for the dashboard then pass
 * through `shownAs`, which adds the id, area and icon. `table` builds the list on first use;
 * `rowOf` and `rowOfScreenId` search it and hand out references into it, while
 * `registerControllers` walks it to fill the registry. A row's page address is worked out when
 * asked for, from whether its QML file is in the resources, with the placeholder as the fallback.
 */
#include "screen_table.h"

#include "account_otp_controller.h"
#include "app_update_controller.h"
#include "cabin_controller.h"
#include "chronic_series_controller.h"
#include "clinic_opd_controller.h"
#include "clinic_payment_controller.h"
#include "clinic_pharmacy_controller.h"
#include "clinic_print_controller.h"
#include "common_area_controller.h"
#include "dashboard_controller.h"
#include "edit_prescription_controller.h"
#include "forget_form_controller.h"
#include "forget_init_controller.h"
#include "general_notes_controller.h"
#include "home_page_controller.h"
#include "login_controller.h"
#include "login_controls_controller.h"
#include "materia_medica_controller.h"
#include "member_accounts_controller.h"
#include "member_medical_info_controller.h"
#include "member_profile_controller.h"
#include "member_timeline_controller.h"
#include "medicine_patient_controller.h"
#include "opd_register_controller.h"
#include "pack_payments_controller.h"
#include "patient_enquiry_controller.h"
#include "prescription_controller.h"
#include "print_controller.h"
#include "register_enquiry_controller.h"
#include "sign_up_form_controller.h"
#include "sign_up_init_controller.h"
#include "splash_controller.h"
#include "walkthrough_controller.h"

#include <QFile>

#include <algorithm>

using common_models::IconGlyph;
using namespace Qt::StringLiterals;

namespace screens {

// Callable on a temporary only, so it chains straight onto `screen(...)` while the table is being
// written. Both strings are read as Latin-1, so keep the literals within that character set.
Screen Screen::shownAs(const char* id, const char* area, IconGlyph glyph) &&
{
    screenId = QString::fromLatin1(id);
    placement = QString::fromLatin1(area);
    icon = std::move(glyph);
    // `*this` is an lvalue even in this overload; without the move the row would be copied into
    // the result.
    return std::move(*this);
}

bool Screen::isBuilt() const
{
    // The empty check comes first because the parent entry has no page and its path would
    // otherwise become ":/Mivora/.qml". For "LoginView" the file looked for is
    // ":/Mivora/LoginView.qml".
    return !page.isEmpty() && QFile::exists(u":/Mivora/"_s + page + u".qml"_s);
}

QUrl Screen::pageUrl() const
{
    // The same resource is written ":/" for QFile and "qrc:/" for a URL, so folder and suffix here
    // must stay in step with `isBuilt`. The file is looked up on each call; nothing is cached.
    return isBuilt() ? QUrl(u"qrc:/Mivora/"_s + page + u".qml"_s) : placeholderUrl();
}

Screen screen(const char* route, const char* page, const char* title)
{
    // The empty controller has a null `meta` and so counts as false, which is how
    // `registerControllers` passes over such a row. The empty screen id keeps the row off the
    // dashboard until `shownAs` fills it.
    return {QString::fromLatin1(route), QString::fromLatin1(page), QString::fromLatin1(title), {}, {}, {}, {}};
}

QUrl placeholderUrl()
{
    return QUrl(u"qrc:/Mivora/PlaceholderView.qml"_s);
}

// The list is built once, on the first call, and is constant afterwards, so references and
// pointers to its rows stay valid until static destruction at exit. Both searches take the first
// match, so a repeated route or screen id would hide the later row.
const std::vector<Screen>& table()
{
    // The rows written with `screen(...)` and no controller type are screens whose controllers are not written
    // yet; each gets its type when its screen is built.
    static const std::vector<Screen> rows{
        screen<AppUpdateController>("/app-update", "AppUpdateView", "App Update"),
        screen<SplashController>("/splash", "SplashView", "Splash"),
        screen<WalkthroughController>("/walkthrough", "WalkthroughView", "Walkthrough"),
        screen<LoginController>("/login", "LoginView", "Sign In"),
        screen<SignUpInitController>("/sign-up-init", "SignUpInitView", "New Account"),
        screen<SignUpOtpController>("/sign-up-otp", "SignUpOtpView", "Verify Account"),
        screen<SignUpFormController>("/sign-up-form", "SignUpFormView", "Clinic Details"),
        screen<ForgetInitController>("/forget-init", "ForgetInitView", "Reset Password"),
        screen<ForgetOtpController>("/forget-otp", "ForgetOtpView", "Verify Reset"),
        screen<ForgetFormController>("/forget-form", "ForgetFormView", "New Password"),
        screen<CommonAreaController>("/common-area", "CommonAreaView", "Form"),
        screen<PrintController>("/print", "PrintView", "Print"),
        screen<DashboardController>("/dashboard", "DashboardView", "Dashboard"),

        screen<HomePageController>("/home-page", "HomePageView", "Home")
            .shownAs("home", "Top", {u"FontAwesome"_s, 0xF015, {}}),
        screen<RegisterEnquiryController>("/register-enquiry", "RegisterEnquiryView", "Register/Enquiry")
            .shownAs("registerEnquiry", "Top", {u"FontAwesome"_s, 0xF2B9, {}}),
        screen<ClinicOpdController>("/clinic-opd", "ClinicOpdView", "Clinic OPD")
            .shownAs("clinicOpd", "Top", {u"FontAwesome"_s, 0xF0C0, {}}),
        screen<ClinicPaymentController>("/clinic-payment", "ClinicPaymentView", "Payments")
            .shownAs("clinicPayment", "Top", {u"FontAwesome"_s, 0xF156, {}}),
        screen<ClinicPharmacyController>("/clinic-pharmacy", "ClinicPharmacyView", "Pharmacy")
            .shownAs("clinicPharmacy", "Top", {u"FontAwesome5_Solid"_s, 0xF481, {}}),
        screen<CabinController>("/cabin", "CabinView", "Cabin").shownAs("cabin", "Side", {u"Fontisto"_s, 0xEB51, {}}),
        screen<ClinicPrintController>("/clinic-print", "ClinicPrintView", "Print & Share")
            .shownAs("clinicPrint", "Side", {u"MaterialIcons"_s, 0xE80D, {}}),
        screen<OpdRegisterController>("/opd-register", "OpdRegisterView", "OPD Register")
            .shownAs("opdRegister", "Side", {u"FontAwesome5_Solid"_s, 0xF7E6, {}}),
        screen<PatientEnquiryController>("/patient-enquiry", "PatientEnquiryView", "Patient Enquiry")
            .shownAs("patientEnquiry", "Side", {u"FontAwesome5_Solid"_s, 0xF507, {}}),
        screen<MateriaMedicaController>("/materia-medica", "MateriaMedicaView", "Materia Medica")
            .shownAs("materiaMedicaView", "Side", {u"Fontisto"_s, 0xEB5A, {}}),
        screen<GeneralNotesController>("/general-notes", "GeneralNotesView", "Notes")
            .shownAs("generalNotes", "Side", {u"Foundation"_s, 0xF128, {}}),
        screen("", "", "Master").shownAs("master", "Side", {u"MaterialIcons"_s, 0xE8B8, {}}), // settings
        screen<ChronicSeriesController>("/chronic-series", "ChronicSeriesView", "Chronic Series")
            .shownAs("chronicSeries", "Sub", {u"Ionicons"_s, 0xF2C3, {}}),
        screen<MedicinePatientController>("/medicine-patient", "MedicinePatientView", "Medicine & Patient")
            .shownAs("medicinePatient", "Sub", {u"MaterialCommunityIcons"_s, 0xF1265, {}}),
        screen<PackPaymentsController>("/pack-payments", "PackPaymentsView", "Calendar & Payment")
            .shownAs("packPayments", "Sub", {u"MaterialCommunityIcons"_s, 0xF1073, {}}),
        screen<LoginControlsController>("/login-controls", "LoginControlsView", "Login Controls")
            .shownAs("loginControls", "Sub", {u"MaterialIcons"_s, 0xE899, {}}), // lock (outlined)

        screen<MemberProfileController>("/member-profile", "MemberProfileView", "Patient Profile"),
        screen<MemberAccountsController>("/member-accounts", "MemberAccountsView", "Ledger"),
        screen<MemberMedicalInfoController>("/member-medical-info", "MemberMedicalInfoView", "Before & After"),
        screen<MemberTimelineController>("/member-timeline", "MemberTimelineView", "Writing Pad"),
        screen<PrescriptionController>("/prescription", "PrescriptionView", "Prescription"),
        screen<EditPrescriptionController>("/edit-prescription", "EditPrescriptionView", "Edit Prescription"),
    };
    return rows;
}

// Compares the whole route, case included: "/login" finds its row, while "/login/" finds none and
// gives splash. An empty route is kept from matching the parent entry, whose own route is empty.
const Screen& rowOf(const QString& route)
{
    const auto& rows = table();
    auto it = std::find_if(
        rows.begin(), rows.end(), [&](const Screen& row) { return !row.route.isEmpty() && row.route == route; });
    // This second search has to succeed, since its result is dereferenced without a further check:
    // the table must keep its "/splash" row.
    if (it == rows.end())
        it = std::find_if(rows.begin(), rows.end(), [](const Screen& row) { return row.route == u"/splash"_s; });
    return *it;
}

const Screen* rowOfScreenId(const QString& id)
{
    // Rows off the dashboard have an empty screen id, so without this test an empty argument would
    // match the first of them, "/app-update".
    if (id.isEmpty())
        return nullptr;
    const auto& rows = table();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const Screen& row) { return row.screenId == id; });
    // The pointer leads into the static list, so the caller must not delete it.
    return it == rows.end() ? nullptr : &*it;
}

void registerControllers(ControllerRegistry& registry)
{
    for (const Screen& row : table()) {
        // The controller test must come first: a row without one has an empty name and a null
        // `registerIn`, which must not be called. The registry is asked by class name, the one in
        // the controller's meta-object.
        if (row.controller && !registry.isRegistered(row.controller.name()))
            row.controller.registerIn(registry);
    }
}

} // namespace screens
