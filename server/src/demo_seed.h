#pragma once

#include <string>

namespace mivora::server {

class ClinicRegistry;

struct DemoAccount {
    std::string countryCode = "91";
    std::string contact; // the clinic's master contact
    std::string userName; // the owner's user name (their staff contact)
    std::string password;
};

struct DemoSeedResult {
    std::string dbName;
    bool created = false; // false: the clinic was there already and was left alone
};

// One demo clinic a newcomer can sign into: staff of every access level, lookups, a year of calendar from
// today, chronic series, and `patients` patients (a few hundred unless told) with visits and ledgers in every
// state. Deterministic (fixed random seed) and done once: a clinic already holding patients is left as it is.
inline constexpr int kDemoPatients = 320;
DemoSeedResult seedDemoClinic(ClinicRegistry& registry, const DemoAccount& account, int patients = kDemoPatients);

} // namespace mivora::server
