#pragma once

// A patient's ledger read back from the stand-in: its live entries' debits less its credits, and the balance the
// server answers for the patient ("custom/getPatientBalance" without an advance).

#include "server_harness.h"

#include <cmath>
#include <string>

namespace ledger_books {

struct Books {
    double ledger = 0;
    double balance = 0;
    std::size_t entries = 0;
};

inline Books read(server_test::HttpClient& client, const std::string& token, const std::string& patientId)
{
    Books out;
    const server_test::Json entries = client
                                          .api("common/getAll",
                                              {{"useModel", "MemberTransaction"}, {"useLimit", 1000},
                                                  {"useWhere", {{"memberId", patientId}, {"status", 1}}}},
                                              token)
                                          .data()["docs"];
    for (const server_test::Json& entry : entries) {
        const double amount = entry["transAmount"].get<double>();
        out.ledger += entry["transType"] == "Debit" ? amount : -amount;
    }
    out.ledger = std::round(out.ledger * 100) / 100;
    out.entries = entries.size();
    out.balance = client.api("custom/getPatientBalance", {{"memberId", patientId}}, token).data()[1].get<double>();
    return out;
}

} // namespace ledger_books
