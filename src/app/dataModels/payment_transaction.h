/*
 * Models payment-report rows in which the patient and the payment method are whole records nested
 * in the ledger entry. Each of the types has its own key table, and decoding a row descends from
 * the entry into the patient and from there into the patient's category. Failure at any depth
 * raises DecodeError for the whole row, while the optional parts may be missing or null.
 */
#pragma once

#include "member_transaction.h"
#include "patient_category.h"
#include "record_coding.h"

namespace mivora {

// The patient populated inside a payment-report row: the keys of `Patient` in an order of its own.
struct MemberId : Record<MemberId, "MemberId"> {
    Text id;
    Text patientType;
    Text regNo;
    Text memberName;
    Text memberFavourOf;
    Text memberFavourName;
    Text memberContact;
    DateTime memberDob;
    Text memberAddress;
    Text memberTehsil;
    Text memberDistrict;
    // Required whenever a patient is present, so a patient without a category fails to decode even
    // though the patient as a whole is optional in the row.
    PatientCategory patientCategory;
    Text cabin;
    Text memberAdditionalContact;
    Text memberEmail;
    Text memberOccupation;
    Text memberBloodGp;
    Text memberMarital;
    Text preferredLanguage;
    Text memberPinCode;
    Text memberState;
    Text memberCountry;
    Text courierAddress;
    // Left out of toVariantMap because Secret has no view codec, also when this patient is shown
    // as part of a payment row.
    Secret memberPassword; // written back to the server, never shown
    UntypedList memberRelatives;
    DateTime memberEntryDate;
    DateTime chronicDate;
    Text priceHead;
    double priceValue = 0;
    double discount = 0;
    double dayPrice = 0;
    Text profileImage;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    // Keeps the key order of the report's patient object. The order sets what toJson writes and
    // lets decoding find each key right after the previous one; it does not decide whether a reply
    // is accepted.
    static constexpr auto fields = std::tuple{
        field("_id", &MemberId::id),
        field("patientType", &MemberId::patientType),
        field("regNo", &MemberId::regNo),
        field("memberName", &MemberId::memberName),
        field("memberFavourOf", &MemberId::memberFavourOf),
        field("memberFavourName", &MemberId::memberFavourName),
        field("memberContact", &MemberId::memberContact),
        field("memberDob", &MemberId::memberDob),
        field("memberAddress", &MemberId::memberAddress),
        field("memberTehsil", &MemberId::memberTehsil),
        field("memberDistrict", &MemberId::memberDistrict),
        field("patientCategory", &MemberId::patientCategory),
        field("cabin", &MemberId::cabin),
        field("memberAdditionalContact", &MemberId::memberAdditionalContact),
        field("memberEmail", &MemberId::memberEmail),
        field("memberOccupation", &MemberId::memberOccupation),
        field("memberBloodGp", &MemberId::memberBloodGp),
        field("memberMarital", &MemberId::memberMarital),
        field("preferredLanguage", &MemberId::preferredLanguage),
        field("memberPinCode", &MemberId::memberPinCode),
        field("memberState", &MemberId::memberState),
        field("memberCountry", &MemberId::memberCountry),
        field("courierAddress", &MemberId::courierAddress),
        field("memberPassword", &MemberId::memberPassword),
        field("memberRelatives", &MemberId::memberRelatives),
        field("memberEntryDate", &MemberId::memberEntryDate),
        field("chronicDate", &MemberId::chronicDate),
        field("priceHead", &MemberId::priceHead),
        field("priceValue", &MemberId::priceValue),
        field("discount", &MemberId::discount),
        field("dayPrice", &MemberId::dayPrice),
        field("profileImage", &MemberId::profileImage),
        field("status", &MemberId::status),
        field("createdAt", &MemberId::createdAt),
        field("updatedAt", &MemberId::updatedAt),
    };

    friend bool operator==(const MemberId&, const MemberId&) = default;
};

// A ledger entry as the OPD register's payment report sees it, with the patient populated.
struct PaymentTransaction : Record<PaymentTransaction, "PaymentTransaction"> {
    Text id;
    DateTime transDate;
    // Leading zeros vanish in the number: 00:05:00 is 500 and 09:30:15 is 93015. Dividing by 10000
    // gives the hour, here 9, and values of one day sort in time order.
    std::int64_t transTime = 0; // HHMMSS as a number
    double transAmount = 0;
    Text transDescription;
    Text transType;
    Text transSource;
    Text entryType;
    Text profileImage;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;
    // Holds the full patient object, unlike the text identifier under the same key in
    // MemberTransaction, so JSON of one type does not decode as the other. Null or a missing key
    // gives an empty optional, but a bare identifier string fails with "expected object".
    std::optional<MemberId> memberId;
    // Empty when the reply has null or no key, which stays distinct from an empty text: the first
    // is written back as null, the second as "".
    std::optional<Text> paySortId;
    // Shares its type with the cash desk's payment methods, so a key made required there becomes
    // required in these rows too.
    std::optional<TransPaymentMethod> transPaymentMethod;

    // The nested records come last here, whereas MemberTransaction puts memberId second; the
    // tables are separate, so a key added to one has to be added to the other by hand.
    static constexpr auto fields = std::tuple{
        field("_id", &PaymentTransaction::id),
        field("transDate", &PaymentTransaction::transDate),
        field("transTime", &PaymentTransaction::transTime),
        field("transAmount", &PaymentTransaction::transAmount),
        field("transDescription", &PaymentTransaction::transDescription),
        field("transType", &PaymentTransaction::transType),
        field("transSource", &PaymentTransaction::transSource),
        field("entryType", &PaymentTransaction::entryType),
        field("profileImage", &PaymentTransaction::profileImage),
        field("status", &PaymentTransaction::status),
        field("createdAt", &PaymentTransaction::createdAt),
        field("updatedAt", &PaymentTransaction::updatedAt),
        field("memberId", &PaymentTransaction::memberId),
        field("paySortId", &PaymentTransaction::paySortId),
        field("transPaymentMethod", &PaymentTransaction::transPaymentMethod),
    };

    // Goes into the nested records as well: a changed patient detail makes two otherwise identical
    // rows unequal, while two empty optionals count as equal.
    friend bool operator==(const PaymentTransaction&, const PaymentTransaction&) = default;
};

namespace payment_transaction {
inline std::vector<PaymentTransaction> paymentTransactionFromJson(std::string_view text)
{
    return decodeList<PaymentTransaction>(text);
}
} // namespace payment_transaction

} // namespace mivora
