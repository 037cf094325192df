#pragma once

#include "payment_methods.h"
#include "record_coding.h"

namespace mivora {

// The payment method populated inside a ledger entry: the shape and encoder of `PaymentMethods`.
using TransPaymentMethod = PaymentMethods;

// An entry of a patient's ledger as the ledger screen and the patient profile see it, the patient given by
// identifier (server model "MemberTransaction").
struct MemberTransaction : Record<MemberTransaction, "MemberTransaction"> {
    Text id;
    Text memberId;
    DateTime transDate;
    std::int64_t transTime = 0; // HHMMSS as a number: 9:30:15 is 93015
    double transAmount = 0;
    Text transDescription;
    Text transType;   // "Debit" or "Credit"
    Text transSource; // "Payment", "Direct" or "Repeat"
    std::optional<TransPaymentMethod> transPaymentMethod;
    Text entryType;
    std::optional<Text> paySortId;
    Text profileImage;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &MemberTransaction::id),
        field("memberId", &MemberTransaction::memberId),
        field("transDate", &MemberTransaction::transDate),
        field("transTime", &MemberTransaction::transTime),
        field("transAmount", &MemberTransaction::transAmount),
        field("transDescription", &MemberTransaction::transDescription),
        field("transType", &MemberTransaction::transType),
        field("transSource", &MemberTransaction::transSource),
        field("transPaymentMethod", &MemberTransaction::transPaymentMethod),
        field("entryType", &MemberTransaction::entryType),
        field("paySortId", &MemberTransaction::paySortId),
        field("profileImage", &MemberTransaction::profileImage),
        field("status", &MemberTransaction::status),
        field("createdAt", &MemberTransaction::createdAt),
        field("updatedAt", &MemberTransaction::updatedAt),
    };

    friend bool operator==(const MemberTransaction&, const MemberTransaction&) = default;
};

namespace member_transaction {
inline std::vector<MemberTransaction> memberTransactionFromJson(std::string_view text)
{
    return decodeList<MemberTransaction>(text);
}
} // namespace member_transaction

} // namespace mivora
