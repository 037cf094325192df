/*
 * Holds the clinic's settings as one flat struct and ties each member to its JSON key in a
 * compile-time table. JSON text enters through businessInfoFromJson, which passes it to decodeOne,
 * and the record comes back by value. The Record base is given the struct itself and the model
 * name "BusinessInfo", so the table is all this struct supplies for its coding. A new setting
 * therefore needs three edits that belong together: the member, its table entry and the asserted
 * count.
 */
#pragma once

#include "record_coding.h"

namespace mivora {

// The clinic's one business record (server model "BusinessInfo"): identity, address, invoice texts, charge
// presets, behaviour switches and messaging settings. 112 keys, read and written in this order. The messaging
// account settings are `Secret`s: decoded and encoded, never handed to the views.
struct BusinessInfo : Record<BusinessInfo, "BusinessInfo"> {
    // Identity and contact
    Text id;
    Text businessName;
    Text countryCode;
    Text businessTagline;
    // Contacts are text, so a leading zero or "+" is kept.
    Text businessContact;
    Text businessAdditionalContact;
    Text businessWebsite;
    Text businessEmail;
    Text ownerName;

    // Address
    Text address;
    Text city;
    Text state;
    Text country;
    // Text and not a number: "012345" as an integer would come back as 12345.
    Text pinCode;
    Text mapLocation;

    // Social links
    Text twitterBusiness;
    Text facebookBusiness;
    Text instagramBusiness;
    Text whatsappBusiness;

    // Logo: stored file name in the media folder "profilePicture"
    Text profileImage;

    // Invoice texts and bank
    Text invoiceWishes;
    Text bankName;
    Text bankBranchName;
    Text bankType;
    Text bankHolder;
    // Text for the same reason as pinCode, and because a long account number held as a double
    // loses its last digits above 2^53.
    Text bankNumber;
    Text bankIfsc;
    Text termsConditions;

    // Printing rules
    bool printLogo = false;
    // Off in a default-built record, like the other switches here, until decoding or a caller sets
    // it.
    bool printBankDetails = false;

    // Charge presets per patient type: acute, basic (chronic), advance (chronic), nri
    double acuteConsultation = 0;
    // First of four blocks of the same nine members, 36 in all: two charges, reactivation days and
    // charge, two series names, their two starts and a split flag. A change of shape has to be
    // made in each block and in the table.
    double acuteDaily = 0;
    std::int64_t acuteReactivationDays = 0;
    double acuteReactivationCharges = 0;
    Text acuteSeriesOne;
    Text acuteSeriesTwo;
    std::int64_t acuteSeriesOneStart = 0;
    std::int64_t acuteSeriesTwoStart = 0;
    // Nothing in the struct ties this flag to the series members: when it is false, acuteSeriesTwo
    // and its start still keep their values and are still written.
    bool acuteSeriesSplit = false;
    // Same nine members as the acute block, in the same order.
    double basicConsultation = 0;
    double basicDaily = 0;
    std::int64_t basicReactivationDays = 0;
    double basicReactivationCharges = 0;
    Text basicSeriesOne;
    Text basicSeriesTwo;
    std::int64_t basicSeriesOneStart = 0;
    std::int64_t basicSeriesTwoStart = 0;
    bool basicSeriesSplit = false;
    double advanceConsultation = 0;
    double advanceDaily = 0;
    std::int64_t advanceReactivationDays = 0;
    double advanceReactivationCharges = 0;
    Text advanceSeriesOne;
    Text advanceSeriesTwo;
    std::int64_t advanceSeriesOneStart = 0;
    std::int64_t advanceSeriesTwoStart = 0;
    bool advanceSeriesSplit = false;
    // The nri block has the same nine members, but there is no nri counterpart to the case
    // appointment advances further down.
    double nriConsultation = 0;
    double nriDaily = 0;
    std::int64_t nriReactivationDays = 0;
    double nriReactivationCharges = 0;
    Text nriSeriesOne;
    Text nriSeriesTwo;
    std::int64_t nriSeriesOneStart = 0;
    std::int64_t nriSeriesTwoStart = 0;
    bool nriSeriesSplit = false;

    // Behaviour switches
    bool useChronicSeries = false;
    bool isOldClinic = false;
    bool useSorting = false;
    bool medAfterPay = false;
    bool openWhatsApp = false;
    bool hideSachit = false;
    bool mutePharmacyNotify = false;
    bool allowOldReg = false;

    // General visit, case appointments and medicine days
    double generalVisitCharges = 0;
    // Advances exist for the basic and advance types alone; acute and nri have none.
    double basicCaseAppAdvance = 0;
    double advanceCaseAppAdvance = 0;
    // Whole numbers that start at 0. The struct does not compare the full-day and half-day limits,
    // so code that sets them must keep them consistent.
    std::int64_t caseAppFullDayLimit = 0;
    std::int64_t caseAppHalfDayLimit = 0;
    std::int64_t medicineChargeDays = 0;

    // Payment and patient defaults
    bool askFutureApp = false;
    // Stored apart from askFutureApp, so all four combinations of the two flags can occur.
    bool defaultFutureApp = false;
    bool editCostPerDay = false;
    bool editMedicineDays = false;
    Text preferredLanguage;
    // Free text and not an enum, so the type itself does not limit which methods can be named
    // here.
    Text defaultPaymentMethod;

    // Messaging rules, accounts and balances; the account settings are secrets
    bool smsOnRegister = false;
    bool smsOnPayment = false;
    bool emailOnLogin = false;
    // Seven members are Secret: the six from here to smsSenderId, and whatsappSenderId further
    // down. The type is what keeps them from the views, so changing one to Text would expose its
    // value there.
    Secret mailNamespace;
    Secret mailUser;
    Secret mailPass;
    Secret appId;
    Secret appAuthId;
    Secret smsSenderId;
    std::int64_t smsLimit = 0;
    // Money is held as a binary double, where 0.1 + 0.2 is not exactly 0.3; round before comparing
    // computed amounts.
    double walletAmount = 0;

    // Record state
    std::int64_t status = 0;
    DateTime createdAt;
    // Takes part in operator==, so two copies that differ in this stamp alone are unequal.
    DateTime updatedAt;

    // Messaging rules and balance
    bool whatsappOnRegister = false;
    bool whatsappOnApp = false;
    bool whatsappOnCaseApp = false;
    bool whatsappIfBalance = false;
    bool whatsappOnCalendarModify = false;
    bool whatsappOnAppReminder = false;
    bool whatsappOnBirthday = false;
    bool whatsappOnAnniversary = false;
    // The one Secret outside the account group above, placed here because the member order follows
    // the key order.
    Secret whatsappSenderId;
    // Separate from smsLimit; the two channels do not share a number.
    std::int64_t whatsappLimit = 0;

    // Acknowledged version and profile-link buttons
    Text softVersion;
    bool profileLink = false;

    // Pairs each JSON key with a pointer to its member. The pointers have different types, hence a
    // tuple and not an array. The table must stand below the members, because its initialiser can
    // name only what is already declared. Only "_id" differs from its member's name, id; the other
    // keys match, so renaming a member must leave its key string as it is. A member without an
    // entry still compiles and is still compared, but it has no key to be read or written by.
    static constexpr auto fields = std::tuple{
        field("_id", &BusinessInfo::id),
        field("businessName", &BusinessInfo::businessName),
        field("countryCode", &BusinessInfo::countryCode),
        field("businessTagline", &BusinessInfo::businessTagline),
        field("businessContact", &BusinessInfo::businessContact),
        field("businessAdditionalContact", &BusinessInfo::businessAdditionalContact),
        field("businessWebsite", &BusinessInfo::businessWebsite),
        field("businessEmail", &BusinessInfo::businessEmail),
        field("ownerName", &BusinessInfo::ownerName),
        field("address", &BusinessInfo::address),
        field("city", &BusinessInfo::city),
        field("state", &BusinessInfo::state),
        field("country", &BusinessInfo::country),
        field("pinCode", &BusinessInfo::pinCode),
        field("mapLocation", &BusinessInfo::mapLocation),
        field("twitterBusiness", &BusinessInfo::twitterBusiness),
        field("facebookBusiness", &BusinessInfo::facebookBusiness),
        field("instagramBusiness", &BusinessInfo::instagramBusiness),
        field("whatsappBusiness", &BusinessInfo::whatsappBusiness),
        field("profileImage", &BusinessInfo::profileImage),
        field("invoiceWishes", &BusinessInfo::invoiceWishes),
        field("bankName", &BusinessInfo::bankName),
        field("bankBranchName", &BusinessInfo::bankBranchName),
        field("bankType", &BusinessInfo::bankType),
        field("bankHolder", &BusinessInfo::bankHolder),
        field("bankNumber", &BusinessInfo::bankNumber),
        field("bankIfsc", &BusinessInfo::bankIfsc),
        field("termsConditions", &BusinessInfo::termsConditions),
        field("printLogo", &BusinessInfo::printLogo),
        field("printBankDetails", &BusinessInfo::printBankDetails),
        field("acuteConsultation", &BusinessInfo::acuteConsultation),
        field("acuteDaily", &BusinessInfo::acuteDaily),
        field("acuteReactivationDays", &BusinessInfo::acuteReactivationDays),
        field("acuteReactivationCharges", &BusinessInfo::acuteReactivationCharges),
        field("acuteSeriesOne", &BusinessInfo::acuteSeriesOne),
        field("acuteSeriesTwo", &BusinessInfo::acuteSeriesTwo),
        field("acuteSeriesOneStart", &BusinessInfo::acuteSeriesOneStart),
        field("acuteSeriesTwoStart", &BusinessInfo::acuteSeriesTwoStart),
        field("acuteSeriesSplit", &BusinessInfo::acuteSeriesSplit),
        field("basicConsultation", &BusinessInfo::basicConsultation),
        field("basicDaily", &BusinessInfo::basicDaily),
        field("basicReactivationDays", &BusinessInfo::basicReactivationDays),
        field("basicReactivationCharges", &BusinessInfo::basicReactivationCharges),
        field("basicSeriesOne", &BusinessInfo::basicSeriesOne),
        field("basicSeriesTwo", &BusinessInfo::basicSeriesTwo),
        field("basicSeriesOneStart", &BusinessInfo::basicSeriesOneStart),
        field("basicSeriesTwoStart", &BusinessInfo::basicSeriesTwoStart),
        field("basicSeriesSplit", &BusinessInfo::basicSeriesSplit),
        field("advanceConsultation", &BusinessInfo::advanceConsultation),
        field("advanceDaily", &BusinessInfo::advanceDaily),
        field("advanceReactivationDays", &BusinessInfo::advanceReactivationDays),
        field("advanceReactivationCharges", &BusinessInfo::advanceReactivationCharges),
        field("advanceSeriesOne", &BusinessInfo::advanceSeriesOne),
        field("advanceSeriesTwo", &BusinessInfo::advanceSeriesTwo),
        field("advanceSeriesOneStart", &BusinessInfo::advanceSeriesOneStart),
        field("advanceSeriesTwoStart", &BusinessInfo::advanceSeriesTwoStart),
        field("advanceSeriesSplit", &BusinessInfo::advanceSeriesSplit),
        field("nriConsultation", &BusinessInfo::nriConsultation),
        field("nriDaily", &BusinessInfo::nriDaily),
        field("nriReactivationDays", &BusinessInfo::nriReactivationDays),
        field("nriReactivationCharges", &BusinessInfo::nriReactivationCharges),
        field("nriSeriesOne", &BusinessInfo::nriSeriesOne),
        field("nriSeriesTwo", &BusinessInfo::nriSeriesTwo),
        field("nriSeriesOneStart", &BusinessInfo::nriSeriesOneStart),
        field("nriSeriesTwoStart", &BusinessInfo::nriSeriesTwoStart),
        field("nriSeriesSplit", &BusinessInfo::nriSeriesSplit),
        field("useChronicSeries", &BusinessInfo::useChronicSeries),
        field("isOldClinic", &BusinessInfo::isOldClinic),
        field("useSorting", &BusinessInfo::useSorting),
        field("medAfterPay", &BusinessInfo::medAfterPay),
        field("openWhatsApp", &BusinessInfo::openWhatsApp),
        field("hideSachit", &BusinessInfo::hideSachit),
        field("mutePharmacyNotify", &BusinessInfo::mutePharmacyNotify),
        field("allowOldReg", &BusinessInfo::allowOldReg),
        field("generalVisitCharges", &BusinessInfo::generalVisitCharges),
        field("basicCaseAppAdvance", &BusinessInfo::basicCaseAppAdvance),
        field("advanceCaseAppAdvance", &BusinessInfo::advanceCaseAppAdvance),
        field("caseAppFullDayLimit", &BusinessInfo::caseAppFullDayLimit),
        field("caseAppHalfDayLimit", &BusinessInfo::caseAppHalfDayLimit),
        field("medicineChargeDays", &BusinessInfo::medicineChargeDays),
        field("askFutureApp", &BusinessInfo::askFutureApp),
        field("defaultFutureApp", &BusinessInfo::defaultFutureApp),
        field("editCostPerDay", &BusinessInfo::editCostPerDay),
        field("editMedicineDays", &BusinessInfo::editMedicineDays),
        field("preferredLanguage", &BusinessInfo::preferredLanguage),
        field("defaultPaymentMethod", &BusinessInfo::defaultPaymentMethod),
        field("smsOnRegister", &BusinessInfo::smsOnRegister),
        field("smsOnPayment", &BusinessInfo::smsOnPayment),
        field("emailOnLogin", &BusinessInfo::emailOnLogin),
        field("mailNamespace", &BusinessInfo::mailNamespace),
        field("mailUser", &BusinessInfo::mailUser),
        field("mailPass", &BusinessInfo::mailPass),
        field("appId", &BusinessInfo::appId),
        field("appAuthId", &BusinessInfo::appAuthId),
        field("smsSenderId", &BusinessInfo::smsSenderId),
        field("smsLimit", &BusinessInfo::smsLimit),
        field("walletAmount", &BusinessInfo::walletAmount),
        field("status", &BusinessInfo::status),
        field("createdAt", &BusinessInfo::createdAt),
        field("updatedAt", &BusinessInfo::updatedAt),
        field("whatsappOnRegister", &BusinessInfo::whatsappOnRegister),
        field("whatsappOnApp", &BusinessInfo::whatsappOnApp),
        field("whatsappOnCaseApp", &BusinessInfo::whatsappOnCaseApp),
        field("whatsappIfBalance", &BusinessInfo::whatsappIfBalance),
        field("whatsappOnCalendarModify", &BusinessInfo::whatsappOnCalendarModify),
        field("whatsappOnAppReminder", &BusinessInfo::whatsappOnAppReminder),
        field("whatsappOnBirthday", &BusinessInfo::whatsappOnBirthday),
        field("whatsappOnAnniversary", &BusinessInfo::whatsappOnAnniversary),
        field("whatsappSenderId", &BusinessInfo::whatsappSenderId),
        field("whatsappLimit", &BusinessInfo::whatsappLimit),
        field("softVersion", &BusinessInfo::softVersion),
        field("profileLink", &BusinessInfo::profileLink),
    };

    // Compares the Record base and then each member in declaration order, secrets and time stamps
    // included, whether or not the member is in the table. Doubles are compared exactly, so
    // amounts that differ by a rounding error make the records unequal.
    friend bool operator==(const BusinessInfo&, const BusinessInfo&) = default;
};

// Stops the build when an entry is added or dropped without changing the count. It checks the
// number alone: two swapped entries, or a key paired with the wrong member of the same type, still
// give 112 and pass. Compare the table with the member list by hand after an edit.
static_assert(std::tuple_size_v<decltype(BusinessInfo::fields)> == 112);

namespace business_info {
// Inline, so that several source files can include this header without duplicate definitions.
inline BusinessInfo businessInfoFromJson(std::string_view text)
{
    // The clinic has one such record, so a single object is decoded here and not a list.
    return decodeOne<BusinessInfo>(text);
}
} // namespace business_info

} // namespace mivora
