#pragma once

#include "record_coding.h"

namespace mivora {

// A way of paying offered at the cash desk (server model "PaymentMethod"). The same type is the payment method
// populated inside ledger entries (`TransPaymentMethod`).
struct PaymentMethods : Record<PaymentMethods, "PaymentMethods"> {
    Text id;
    Text methodName;
    Text remarks;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &PaymentMethods::id),
        field("methodName", &PaymentMethods::methodName),
        field("remarks", &PaymentMethods::remarks),
        field("status", &PaymentMethods::status),
        field("createdAt", &PaymentMethods::createdAt),
        field("updatedAt", &PaymentMethods::updatedAt),
    };

    friend bool operator==(const PaymentMethods&, const PaymentMethods&) = default;
};

namespace payment_methods {
inline std::vector<PaymentMethods> paymentMethodsFromJson(std::string_view text)
{
    return decodeList<PaymentMethods>(text);
}
} // namespace payment_methods

} // namespace mivora
