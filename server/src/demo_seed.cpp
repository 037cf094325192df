/*
 * Fills a clinic's database with made-up staff, settings, patients, visits and payments for
 * demonstration. seedDemoClinic finds or creates the clinic, then runs one DemoBuilder inside a
 * single store transaction, so the data arrives whole or not at all. The builder's early steps
 * insert the staff and lookup records and keep their ids in vectors; the later steps draw from
 * those vectors to link patients, visits and ledger entries. Random choices come from one
 * generator with a fixed seed, while dates are counted from the current day, so the same data set
 * moves along with the calendar.
 */
#include "demo_seed.h"

#include "base/iso_time.h"
#include "base/object_id.h"
#include "security/security.h"
#include "store/clinic_registry.h"
#include "store/clinic_store.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>

namespace mivora::server {

namespace {

constexpr const char* kDemoDb = "demo_clinic";
// With the same patient count and the same standard library, the fixed seed repeats the same
// draws. The generator itself is fully specified by the standard, but the distributions are not,
// so another library may give different data.
constexpr std::uint32_t kSeed = 20240305;
// Today's queue and the coming bookings take 65 patients.
constexpr int kMinPatients = 100;
const std::array kFirstNames = {"Rajinder", "Sunita", "Harpreet", "Gurpreet", "Amit", "Priya", "Manjit", "Kuldeep",
    "Neha", "Ravi", "Simran", "Baljit", "Anil", "Pooja", "Jaswinder", "Kamal", "Meena", "Sandeep", "Rekha", "Vikram",
    "Parminder", "Asha", "Deepak", "Navneet", "Suresh", "Kiran", "Mohan", "Rupinder", "Geeta", "Arjun", "Sukhwinder",
    "Anita", "Rakesh", "Jyoti", "Harbhajan", "Kavita", "Tejinder", "Nisha", "Ajay", "Ramandeep"};
const std::array kSurnames = {"Kumar", "Sharma", "Singh", "Kaur", "Verma", "Gupta", "Sidhu", "Gill", "Arora", "Bansal",
    "Sandhu", "Malhotra", "Grewal", "Chopra", "Dhillon", "Bhatia", "Sethi", "Mehta", "Jain", "Aggarwal"};
const std::array kFathers = {"Mohan Lal", "Gurdev Singh", "Ram Prakash", "Balwant Singh", "Om Parkash", "Karnail Singh",
    "Sat Pal", "Darshan Singh", "Krishan Lal", "Joginder Singh"};
// The three values are drawn as one row, so a patient's tehsil, district and pin code belong
// together.
struct Place {
    const char* tehsil;
    const char* district;
    const char* pinCode;
};
const std::array kPlaces = {Place{"Ludhiana West", "Ludhiana", "141003"}, Place{"Khanna", "Ludhiana", "141401"},
    Place{"Jagraon", "Ludhiana", "142026"}, Place{"Samrala", "Ludhiana", "141114"},
    Place{"Phagwara", "Kapurthala", "144401"}, Place{"Nawanshahr", "Shaheed Bhagat Singh Nagar", "144514"},
    Place{"Moga", "Moga", "142001"}, Place{"Rajpura", "Patiala", "140401"}, Place{"Sangrur", "Sangrur", "148001"},
    Place{"Jalandhar I", "Jalandhar", "144001"}};
const std::array kOccupations = {
    "Shopkeeper", "Farmer", "Teacher", "Homemaker", "Student", "Driver", "Clerk", "Retired", "Electrician", "Tailor"};
const std::array kBloodGroups = {"NOT KNOWN", "A+", "B+", "O+", "AB+", "B-", "O-"};
const std::array kComplaints = {"Joint pain, worse in the morning", "Recurrent cold and sneezing",
    "Acidity and bloating after meals", "Eczema on both hands", "Migraine, left sided", "Sleeplessness", "Hair fall",
    "Knee pain on climbing stairs", "Chronic cough at night", "Urticaria after cold exposure"};
const std::array kRubrics = {"Pain, joints, morning agg.", "Coryza, cold air agg.", "Stomach, distension after eating",
    "Skin, eruptions, hands", "Head, pain, left side", "Sleeplessness, thoughts from", "Cough, night agg.",
    "Extremities, pain, knees, ascending stairs"};

struct Medicine {
    const char* name;
    const char* abbreviation;
    const char* remarks;
};
// visit() draws an index from 0 to 14 into the ids made from this table, so its range has to
// change with the number of rows. The same holds for the three posology and repetition tables
// below.
const std::array kCabinMedicines = {
    Medicine{"Rhus Toxicodendron", "RHUS-T", "Stiffness of joints, worse on first motion, better by continued motion."},
    Medicine{"Arnica Montana", "ARN", "Bruised soreness after injury or overexertion."},
    Medicine{"Bryonia Alba", "BRY", "Pains worse from the least motion; great thirst."},
    Medicine{"Pulsatilla", "PULS", "Changeable symptoms; thirstless; better in open air."},
    Medicine{"Nux Vomica", "NUX-V", "Indigestion from rich food; irritable; chilly."},
    Medicine{"Belladonna", "BELL", "Sudden onset, heat, redness, throbbing."},
    Medicine{"Sulphur", "SULPH", "Itching eruptions worse from washing and warmth of bed."},
    Medicine{"Calcarea Carbonica", "CALC", "Chilly, sweaty head, slow development."},
    Medicine{"Lycopodium", "LYC", "Flatulence, right sided complaints, worse 4 to 8 pm."},
    Medicine{"Natrum Muriaticum", "NAT-M", "Headache from sun; grief; craving salt."},
    Medicine{"Sepia", "SEP", "Bearing down sensation; indifference."},
    Medicine{"Phosphorus", "PHOS", "Burning pains; thirst for cold water."},
    Medicine{"Arsenicum Album", "ARS", "Anxiety, restlessness, burning better by heat."},
    Medicine{"Gelsemium", "GELS", "Drowsiness, dullness, trembling."},
    Medicine{"Ignatia Amara", "IGN", "Effects of grief; sighing."},
};
const std::array kCabinPosologies = {"OD", "BD", "TDS", "QID", "SOS"};
const std::array kSachitPosologies = {"1-1-1", "1-0-1", "0-0-1", "1-0-0"};
const std::array kVialRepetitions = {"4 Hourly", "TDS", "BD", "Weekly"};
const std::array kPotencies = {"30", "200", "1M", "6", "12X"};

// The clinic's charges per patient type; re-activation after the model's default of 30 days without medicine.
struct Rates {
    double consultation;
    double daily;
    double reactivation;
};
// These constants go into the clinic's settings in business() and also price the visits in
// price(), which keeps the demo bills in line with the charges shown in the settings.
constexpr Rates kAcute{300, 20, 150};
constexpr Rates kBasic{500, 30, 200};
constexpr Rates kAdvance{800, 45, 300};
constexpr double kGeneralVisit = 100;
// The comparison in price() is strictly greater, so a gap of exactly 30 days still counts as a
// general visit.
constexpr int kReactivationDays = 30;

// Meant for one build() call on a clinic without patients. It opens no transaction of its own; the
// caller wraps the build in one.
class DemoBuilder {
public:
    // A smaller patient count is raised to kMinPatients, so asking for 20 gives 100. The current
    // day is read once here, so a build that runs past midnight still uses one "today" throughout.
    DemoBuilder(ClinicStore& store, const std::string& ownerId, const std::string& cabinLevelId, int patients)
        : store_(store)
        , ownerId_(ownerId)
        , cabinLevelId_(cabinLevelId)
        , patients_(std::max(patients, kMinPatients))
        , random_(kSeed)
        , today_(QDate::fromString(QString::fromStdString(localToday()), Qt::ISODate))
    {
    }

    // The order matters: business() finds the cash method that lookups() puts first in methods_,
    // staff() and lookups() collect the ids that patients are linked to, and chronicSeries() sets
    // the prefix for chronic registration numbers. Moving a step that draws random values also
    // changes the data of the steps after it.
    void build(const std::string& password)
    {
        business();
        staff(password);
        lookups();
        calendar();
        chronicSeries();
        patients();
        notesAndEnquiries();
    }

private:
    // Each call advances the shared generator, so adding, removing or reordering a draw changes
    // everything generated afterwards.
    template <class T, std::size_t N> const T& pick(const std::array<T, N>& items)
    {
        return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
    }
    // Both ends are included: between(0, 2) can give 0, 1 or 2, which is why callers pass the last
    // index and not the size.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    static std::string day(const QDate& date) { return date.toString(Qt::ISODate).toStdString(); }
    // The hour is taken as UTC. Callers pass the clinic hour minus five, so a visit in the 9
    // o'clock hour is stamped in the 04 hour; clinic hours below 5 would give an invalid time.
    static std::string at(const QDate& date, int hour, int minute)
    {
        return isoFromDateTime(QDateTime(date, QTime(hour, minute), Qt::UTC));
    }
    // Gives the clinic's own time, zero padded and without conversion, such as "09:05".
    static std::string clock(int hour, int minute)
    {
        return QTime(hour, minute).toString(QStringLiteral("HH:mm")).toStdString();
    }
    // Feeds newObjectId, so a backdated record gets an id made from its own date instead of the
    // moment of seeding.
    static std::int64_t secondsOf(const QDate& date, int hour)
    {
        return QDateTime(date, QTime(hour, 0), Qt::UTC).toSecsSinceEpoch();
    }
    std::string id(const Json& record) { return record["_id"].get<std::string>(); }

    // Needs an active BusinessInfo record and a payment method named "Cash" to be in the store
    // already; both are updated or referenced here, not created.
    void business()
    {
        const Json* clinic = store_.findOne(Model::BusinessInfo, Json{{"status", 1}});
        store_.update(Model::BusinessInfo, (*clinic)["_id"].get<std::string>(),
            {{"businessName", "Sanjeevani Homoeo Clinic"}, {"businessTagline", "Gentle healing since 1998"},
                {"businessEmail", "care@sanjeevani.example.in"}, {"ownerName", "Dr. Meera Arora"},
                {"address", "SCO 14, Feroze Gandhi Market"}, {"city", "Ludhiana"}, {"state", "Punjab"},
                {"country", "India"}, {"pinCode", "141001"}, {"invoiceWishes", "Get well soon"},
                {"bankName", "Punjab National Bank"}, {"bankBranchName", "Model Town"}, {"bankHolder", "Sanjeevani"},
                {"bankNumber", "0123002100045678"}, {"bankIfsc", "PUNB0012300"},
                {"termsConditions", "Medicines once dispensed are not taken back."}, {"acuteConsultation", kAcute.consultation},
                {"acuteDaily", kAcute.daily}, {"acuteReactivationCharges", kAcute.reactivation},
                {"basicConsultation", kBasic.consultation}, {"basicDaily", kBasic.daily},
                {"basicReactivationCharges", kBasic.reactivation}, {"advanceConsultation", kAdvance.consultation},
                {"advanceDaily", kAdvance.daily}, {"advanceReactivationCharges", kAdvance.reactivation},
                {"nriConsultation", 1500}, {"nriDaily", 80}, {"nriReactivationCharges", 500},
                {"generalVisitCharges", kGeneralVisit}, {"basicCaseAppAdvance", 500},
                {"advanceCaseAppAdvance", 1000}, {"useChronicSeries", true}, {"askFutureApp", true},
                {"editCostPerDay", true}, {"editMedicineDays", true}, {"allowOldReg", true}, {"smsLimit", 480},
                {"whatsappLimit", 950}, {"preferredLanguage", "PUNJABI"}, {"softVersion", MIVORA_SERVER_VERSION}});
        const Json* cash = store_.findOne(Model::PaymentMethod, Json{{"methodName", "Cash"}});
        // Kept for lookups(), which makes cash the first of the payment methods.
        cashId_ = (*cash)["_id"].get<std::string>();
        store_.update(Model::BusinessInfo, (*clinic)["_id"].get<std::string>(), {{"defaultPaymentMethod", cashId_}});
    }

    // The doctors and the front desk account share one hash of the given password, computed once.
    // For the owner only the name is changed here.
    void staff(const std::string& password)
    {
        store_.update(Model::AdminStaff, ownerId_, {{"staffName", "Dr. Meera Arora"}});
        const std::string hash = hashPassword(password);
        const std::array doctors = {"Dr. Harpreet Sidhu", "Dr. Anil Bansal", "Dr. Kavita Gill"};
        for (std::size_t i = 0; i < doctors.size(); ++i) {
            // These ids become the "cabin" of patients and visits. The owner is not added, so no
            // demo patient is assigned to the owner.
            doctorIds_.push_back(id(store_.insert(Model::AdminStaff,
                {{"staffName", doctors[i]}, {"staffContact", "98765432" + std::to_string(11 + i)},
                    {"staffPassword", hash}, {"accessLevel", cabinLevelId_}})));
        }
        // Every known page starts as false and the listed ones are then switched on, so a page
        // added to pageControlIds() later stays off for the front desk until it is named here.
        Json pages = Json::object();
        for (const auto& page : pageControlIds())
            pages[page] = false;
        for (const char* page : {"home", "registerEnquiry", "clinicOpd", "clinicPayment", "clinicPharmacy",
                 "clinicPrint", "opdRegister", "patientEnquiry"})
            pages[page] = true;
        // The level has to be inserted before the staff member who refers to it, because the store
        // refuses a reference to a missing record.
        const std::string deskLevel = id(store_.insert(Model::AccessLevel,
            {{"accessName", "Front Desk"}, {"pageControls", pages},
                {"activityControls",
                    {{"add_data", true}, {"edit_data", true}, {"delete_data", false}, {"edit_file_number", false}}},
                {"status", 1}}));
        store_.insert(Model::AdminStaff,
            {{"staffName", "Simran Kaur"}, {"staffContact", "9876543220"}, {"staffPassword", hash},
                {"accessLevel", deskLevel}});
    }

    // The order in which ids are appended is relied on later: categories_ holds General, Evening
    // OPD and Senior Citizen at 0, 1 and 2, and patients() picks by those positions.
    void lookups()
    {
        const Json* general = store_.findOne(Model::PatientCategory, Json{{"categoryName", "General"}});
        // The id is copied out before the update, since a pointer returned by findOne is valid
        // only until the next write.
        categories_.push_back(id(*general));
        store_.update(Model::PatientCategory, categories_[0],
            {{"fullDayLimit", 80}, {"fullDayStart", "09:30"}, {"fullDayEnd", "14:00"}, {"halfDayLimit", 40},
                {"halfDayStart", "09:30"}, {"halfDayEnd", "12:30"}});
        // The half-day limit is 0 and its window starts and ends at 16:00, so this category has no
        // half-day session.
        categories_.push_back(id(store_.insert(Model::PatientCategory,
            {{"categoryName", "Evening OPD"}, {"fullDayLimit", 40}, {"fullDayStart", "16:00"}, {"fullDayEnd", "19:00"},
                {"halfDayLimit", 0}, {"halfDayStart", "16:00"}, {"halfDayEnd", "16:00"}})));
        categories_.push_back(id(store_.insert(Model::PatientCategory,
            {{"categoryName", "Senior Citizen"}, {"fullDayLimit", 20}, {"fullDayStart", "10:00"},
                {"fullDayEnd", "13:00"}, {"halfDayLimit", 10}, {"halfDayStart", "10:00"}, {"halfDayEnd", "12:00"}})));
        // Cash plus the three inserted methods make four entries, matching the 0 to 3 draw for
        // payments in visit().
        methods_.push_back(cashId_);
        for (const char* method : {"UPI", "Card", "Bank Transfer"})
            methods_.push_back(id(store_.insert(Model::PaymentMethod, {{"methodName", method}, {"remarks", ""}})));
        for (const auto& medicine : kCabinMedicines) {
            cabinMedicines_.push_back(id(store_.insert(Model::MedicineInfo,
                {{"valueType", "CABIN MEDICINE"}, {"valueName", medicine.name},
                    {"cabinDataAbbreviation", medicine.abbreviation}, {"materiaRemarks", medicine.remarks},
                    {"cabinDataEnglish", medicine.remarks}})));
        }
        // Takes a name table of any length and appends the new ids in table order, so position i
        // in the vector is the record of name i.
        auto values = [this](const char* type, const auto& names, std::vector<std::string>& ids) {
            for (const char* name : names)
                ids.push_back(id(store_.insert(Model::MedicineInfo, {{"valueType", type}, {"valueName", name}})));
        };
        values("CABIN POSOLOGY", kCabinPosologies, cabinPosologies_);
        values("SACHIT POSOLOGY", kSachitPosologies, sachitPosologies_);
        values("VIAL REPETITION", kVialRepetitions, vialRepetitions_);
    }

    void calendar()
    {
        // Both ends count, giving 367 days from today, which covers a full year ahead even across
        // a leap day. Bookings reach at most 15 days ahead and so always fall on a day with an
        // entry.
        for (int i = 0; i <= 366; ++i) {
            const QDate date = today_.addDays(i);
            // Qt numbers the days from 1 for Monday to 7 for Sunday, so Saturdays become half days
            // and Sundays are off.
            const int weekday = date.dayOfWeek();
            store_.insert(Model::ClinicCalendar,
                {{"entryDate", day(date)}, {"entryYear", date.year()},
                    {"entryStatus",
                        weekday == 7       ? "OFF"
                            : weekday == 6 ? "HALF"
                                           : "FULL"}});
        }
    }

    void chronicSeries()
    {
        const std::string year = std::to_string(today_.year());
        // The counter starts at 0 because no number has been given out yet; patients() writes the
        // final count once all patients are registered.
        seriesId_ = id(store_.insert(Model::ChronicSeries,
            {{"useSeries", "C-" + year}, {"limitFrom", 1}, {"limitTill", 500}, {"currentlyAt", 0},
                {"seriesStatus", "CURRENT"}}));
        store_.insert(Model::ChronicSeries,
            {{"useSeries", "D-" + year}, {"limitFrom", 1}, {"limitTill", 500}, {"seriesStatus", "NEXT"}});
        // Joined with the running number, this gives registration numbers such as "C-2024/1" for a
        // build in 2024.
        seriesPrefix_ = "C-" + year + "/";
    }

    // Adds one line to a patient's account: a Debit for what is billed or a Credit for what is
    // paid. The hour is the clinic's and must be at least 5, because five is taken off for the UTC
    // stamp.
    void ledger(const std::string& patient, const QDate& date, int hour, double amount, const std::string& text,
        const char* type, const std::string& paySortId, const std::string& method = {})
    {
        // The time is packed into one number as hours, minutes and seconds: hour 10 and minute 7
        // give 10 * 10000 + 7 * 100 = 100700.
        Json entry{{"memberId", patient}, {"transDate", day(date)}, {"transTime", hour * 10000 + between(0, 59) * 100},
            {"transAmount", amount}, {"transDescription", text}, {"transType", type}, {"transSource", "Payment"},
            {"entryType", "Service"}, {"paySortId", paySortId}, {"createdAt", at(date, hour - 5, 30)}};
        // A Debit is passed without a method, and the field is then left out instead of being
        // stored empty.
        if (!method.empty())
            entry["transPaymentMethod"] = method;
        store_.insert(Model::MemberTransaction, entry);
    }

    // One visit; its state follows `stage`: 0 PENDING, 1 CHECKIN, 2 CABIN, 3 CHECKOUT unpaid, 4 paid,
    // 5 paid and dispensed.
    void visit(const Json& patient, const QDate& date, int stage, const char* entryType = "en")
    {
        const std::string patientId = id(patient);
        const std::string cabin = patient["cabin"].get<std::string>();
        const int hour = between(9, 13);
        const int minute = between(0, 59);
        // The visit is collected in this one object and inserted at the end, so the store sees
        // only its final state.
        Json values{{"_id", newObjectId(secondsOf(date, hour - 5))}, {"patient", patientId},
            {"patientCategory", patient["patientCategory"]}, {"cabin", cabin}, {"entryType", entryType},
            {"appointDate", day(date)}, {"appointTime", "09:30"}, {"createdAt", at(date, hour - 5, minute)},
            {"paySortId", cabin}};
        // The stages build on each other: a stage 4 visit passes through this block and the next
        // two, and each overwrites appStatus, so the last one reached decides it.
        if (stage >= 1) {
            values["checkIn"] = clock(hour, minute);
            // A day's counter starts at 0 when first used, so the first token is 1. Tokens are
            // counted per day across all doctors and follow the order of generation, not the
            // check-in time.
            values["checkInNumber"] = ++tokens_[day(date)];
            values["appStatus"] = "CHECKIN";
        }
        if (stage >= 2) {
            // Capped at 59 to stay within the hour and give a valid time. A check-in at minute 45
            // gives cabin times of 55 and 59; at minute 55 both become 59.
            values["cabinIn"] = clock(hour, std::min(minute + 10, 59));
            values["attendCabin"] = cabin;
            values["appStatus"] = "CABIN";
        }
        if (stage >= 3) {
            // Whole weeks of medicine: 7, 14, 21 or 28 days.
            const int vialDays = between(1, 4) * 7;
            values.update(Json{{"cabinOut", clock(hour, std::min(minute + 20, 59))}, {"appStatus", "CHECKOUT"},
                {"cabinMedicine", cabinMedicines_[static_cast<std::size_t>(between(0, 14))]},
                {"cabinPotency", pick(kPotencies)},
                {"cabinPosology", cabinPosologies_[static_cast<std::size_t>(between(0, 4))]}, {"sachitMedicine", "SL"},
                {"noOfSachit", std::to_string(between(1, 3))},
                {"sachitPosology", sachitPosologies_[static_cast<std::size_t>(between(0, 3))]},
                {"vialMedicine", "Placebo"}, {"vialRepeat", vialRepetitions_[static_cast<std::size_t>(between(0, 3))]},
                {"vialDays", vialDays}, {"visitDetails", pick(kComplaints)}, {"rubrics1", pick(kRubrics)},
                {"isMedicinePrinted", stage >= 4}});
            // Called for unpaid visits too, since the prescription alone changes the patient's
            // stored prices and the day the medicine runs out.
            const Charge charge = price(patient, date, vialDays);
            if (stage >= 4) {
                // A first visit of an ACUTE patient with 14 days of medicine costs 20 * 14 = 280
                // plus 300 consultation, a bill of 580.
                const double medicine = charge.daily * vialDays;
                const double bill = medicine + charge.value;
                const std::string text = "PHARMACY TOTAL [Medicine Charges : " + money(medicine) + " + "
                    + charge.item + " : " + money(charge.value) + "]";
                ledger(patientId, date, hour + 1, bill, text, "Debit", cabin);
                // About one in five pays 100 short, which leaves a balance due on the account. The
                // smallest possible bill is 20 * 7 + 100 = 240, so the payment stays positive.
                const double paid = chance(0.8) ? bill : bill - 100.0;
                ledger(patientId, date, hour + 1, paid, "PAID AMOUNT FOR " + text, "Credit", cabin,
                    methods_[static_cast<std::size_t>(between(0, 3))]);
                values["isPaymentDone"] = true;
                values["isPaymentPrinted"] = true;
                // The only difference between stages 4 and 5: both are paid, but only stage 5 has
                // been dispensed.
                values["isPharmacyDone"] = stage >= 5;
            }
        }
        store_.insert(Model::Appointment, values);
    }

    // The price of one visit: the rate per medicine day, the single charge added to it, and the
    // label of that charge in the ledger text.
    struct Charge {
        double daily = 0;
        double value = 0;
        std::string item;
    };

    // Always one decimal and a point, whatever the system locale: 280 becomes "280.0".
    static std::string money(double value)
    {
        return QString::number(value, 'f', 1).toStdString();
    }

    // What a prescription save writes on the patient for a visit on `date`: the charge head and its price by the
    // clinic's rule (registration, general visit or re-activation after the previous medicine ran out) and the
    // daily rate of the patient's type, as the prescription page proposes them.
    Charge price(const Json& patient, const QDate& date, int vialDays)
    {
        const std::string patientId = id(patient);
        const std::string type = patient["patientType"].get<std::string>();
        // Any type other than the first two falls through to the advance rates.
        const Rates& rates = type == "ACUTE" ? kAcute : type == "BASIC CHRONIC" ? kBasic : kAdvance;
        Charge charge{rates.daily, rates.consultation, "Consultation Charges"};
        std::string head = "consultation_charges";
        if (const auto last = lastMedicine_.find(patientId); last != lastMedicine_.end()) {
            // With medicine that ran out on 1 March, a visit on 31 March is 30 days later and pays
            // the general charge, while 1 April is 31 days and pays re-activation. Coming back
            // before the medicine is finished gives a negative count and so also the general
            // charge.
            if (last->second.daysTo(date) > kReactivationDays) {
                head = "reactivation";
                charge = {rates.daily, rates.reactivation, "Re-Activation Charges"};
            } else {
                head = "gen_visit_charges";
                charge = {rates.daily, kGeneralVisit, "Visit Charges"};
            }
        }
        // Stored only after the comparison above, which needs the previous value. The new supply
        // counts from the visit date, so days left over from the last one are not added.
        lastMedicine_[patientId] = date.addDays(vialDays);
        store_.update(Model::MemberInfo, patientId,
            {{"priceHead", head}, {"priceValue", charge.value}, {"dayPrice", charge.daily}});
        return charge;
    }

    // Registers the patients one at a time, each with a full history up to two days ago, and then
    // uses the first 65 of them for yesterday's unpaid visits, today's queue and the coming
    // bookings.
    void patients()
    {
        int chronicNumber = 0;
        std::vector<Json> registered;
        for (int n = 0; n < patients_; ++n) {
            const QDate entry = today_.addDays(-between(1, 365));
            const Place& place = pick(kPlaces);
            const bool female = chance(0.5);
            const std::string name = std::string(pick(kFirstNames)) + " " + pick(kSurnames);
            // One draw sets both type and category: 0 to 6 is ACUTE, 7 and 8 BASIC CHRONIC, 9
            // ADVANCE CHRONIC, while 0 also means Senior Citizen and 1 Evening OPD. Patients
            // outside the General category are therefore always ACUTE.
            const int roll = between(0, 9);
            const char* type = roll < 7 ? "ACUTE" : roll < 9 ? "BASIC CHRONIC" : "ADVANCE CHRONIC";
            // Numbers start at 1001. A chronic patient takes a series number instead and leaves a
            // gap: if the patient with n = 3 is chronic, 1004 is not used.
            std::string regNo = std::to_string(1001 + n);
            if (std::string(type) != "ACUTE")
                regNo = seriesPrefix_ + std::to_string(++chronicNumber);
            // The sum lies between 14000000 and 23999999, always eight digits, so the contact has
            // ten in total.
            const std::string contact = "98" + std::to_string(14000000 + between(0, 9999999)).substr(0, 8);
            Json values{{"_id", newObjectId(secondsOf(entry, 5))}, {"memberName", name},
                {"memberFavourOf", female ? "D/O" : "S/O"}, {"memberFavourName", pick(kFathers)},
                {"memberContact", contact},
                {"memberDob", day(QDate(between(1945, 2018), between(1, 12), between(1, 28)))},
                {"memberEntryDate", day(entry)}, {"memberAddress", "H.No. " + std::to_string(between(1, 2400))},
                {"memberTehsil", place.tehsil}, {"memberDistrict", place.district}, {"memberPinCode", place.pinCode},
                {"memberState", "Punjab"}, {"memberCountry", "India"}, {"memberBloodGp", pick(kBloodGroups)},
                {"memberMarital", chance(0.7) ? "MARRIED" : "SINGLE"}, {"memberOccupation", pick(kOccupations)},
                {"preferredLanguage", chance(0.6) ? "PUNJABI" : "HINDI"},
                {"cabin", doctorIds_[static_cast<std::size_t>(between(0, 2))]},
                {"patientCategory",
                    categories_[static_cast<std::size_t>(roll == 0 ? 2
                            : roll == 1                            ? 1
                                                                   : 0)]},
                {"patientType", type}, {"regNo", regNo}, {"priceHead", "consultation_charges"},
                {"priceValue", std::string(type) == "ACUTE" ? 300 : 500}, {"discount", chance(0.1) ? 10 : 0},
                {"createdAt", at(entry, 5, 0)}};
            if (std::string(type) != "ACUTE")
                values["chronicDate"] = day(entry);
            // A copy of the record as first stored. The prices that price() later writes do not
            // reach it, but visit() and price() read only the id, cabin, category and type, which
            // stay the same.
            const Json patient = store_.insert(Model::MemberInfo, values);
            registered.push_back(patient);
            if (chance(0.4)) {
                store_.insert(Model::MedicalRecord,
                    {{"patient", id(patient)}, {"complaints", pick(kComplaints)},
                        {"history", chance(0.5) ? "Diabetic since 2015" : "No significant past history"}});
            }
            // Visits of the past, paid and dispensed (a few unpaid).
            QDate date = entry;
            // The first visit falls on the registration day and the last no later than two days
            // ago, leaving yesterday and today to the queue below. Someone registered yesterday
            // gets no past visit. Gaps of 14 to 60 days against 7 to 28 days of medicine produce
            // both general visits and re-activations.
            while (date < today_.addDays(-1)) {
                visit(patient, date, chance(0.01) ? 3 : 5);
                date = date.addDays(between(14, 60));
            }
        }
        // Records the last series number given out, known only after the loop.
        store_.update(Model::ChronicSeries, seriesId_, {{"currentlyAt", chronicNumber}});
        // Today's queue in every state, then bookings of the coming days.
        const std::array stages = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5};
        // Shared by all the loops below, so no patient is used twice: 2 * 22 queue visits, 1 case,
        // 4 from yesterday and 16 bookings make 65.
        std::size_t next = 0;
        for (int round = 0; round < 2; ++round) {
            for (int stage : stages)
                visit(registered[next++], today_, stage);
        }
        visit(registered[next++], today_, 0, "case");
        for (int i = 0; i < 4; ++i)
            visit(registered[next++], today_.addDays(-1), 3);
        for (int i = 0; i < 16; ++i) {
            QDate date = today_.addDays(between(1, 14));
            // A booking that lands on a Sunday, which calendar() marks as off, moves to Monday.
            if (date.dayOfWeek() == 7)
                date = date.addDays(1);
            // Every fourth booking, at i = 0, 4, 8 and 12, is of the "case" kind.
            visit(registered[next++], date, 0, i % 4 == 0 ? "case" : "en");
        }
    }

    // Being the last step, its draws can change without affecting any patient or visit.
    void notesAndEnquiries()
    {
        store_.insert(Model::GeneralNote, {{"noteTitle", "Stock order"}, {"noteBody", "Order 30C and 200C vials."}});
        store_.insert(Model::GeneralNote,
            {{"noteTitle", "Camp on Sunday"}, {"noteBody", "Free check-up camp at the Gurdwara hall, 10 to 2."}});
        for (int i = 0; i < 6; ++i) {
            const Place& place = pick(kPlaces);
            store_.insert(Model::MemberEnquiry,
                {{"memberName", std::string(pick(kFirstNames)) + " " + pick(kSurnames)}, {"memberFavourOf", "S/O"},
                    {"memberFavourName", pick(kFathers)},
                    {"memberContact", "97" + std::to_string(80000000 + between(0, 9999999)).substr(0, 8)},
                    {"memberAddress", place.tehsil}, {"memberPinCode", place.pinCode}, {"memberState", "Punjab"},
                    {"memberCountry", "India"}, {"enquiryFor", pick(kComplaints)},
                    {"enquiryMsg", "Wants to know the timings"}, {"appTime", "10:00"},
                    {"memberEntryDate", day(today_.addDays(-between(0, 20)))}});
        }
    }

    // Held by reference, so the store must outlive the builder.
    ClinicStore& store_;
    std::string ownerId_;
    std::string cabinLevelId_;
    int patients_;
    // The single source of all random choices; a second generator would make the draws of the two
    // independent of each other.
    std::mt19937 random_;
    QDate today_;
    std::string cashId_;
    std::string seriesId_;
    std::string seriesPrefix_;
    std::vector<std::string> doctorIds_;
    std::vector<std::string> categories_;
    std::vector<std::string> methods_;
    std::vector<std::string> cabinMedicines_;
    std::vector<std::string> cabinPosologies_;
    std::vector<std::string> sachitPosologies_;
    std::vector<std::string> vialRepetitions_;
    // Last check-in number given out on each day, keyed by the ISO date.
    std::map<std::string, int> tokens_;
    std::map<std::string, QDate> lastMedicine_; // the day each patient's last medicine runs out
};

} // namespace

// Sets created only after a build has finished. It returns earlier if the clinic already has
// patients, or if its active owner or the level with status 3 cannot be found; dbName is filled in
// each case.
DemoSeedResult seedDemoClinic(ClinicRegistry& registry, const DemoAccount& account, int patients)
{
    DemoSeedResult result;
    std::string ownerId;
    std::string cabinLevelId;
    if (const auto existing = registry.findClinic(account.countryCode, account.contact)) {
        result.dbName = *existing;
        ClinicStore& store = registry.store(*existing);
        // Patients mark a clinic as already in use, so calling this again neither doubles the demo
        // data nor mixes it into real records.
        if (store.count(Model::MemberInfo) > 0)
            return result;
        const Json* owner = store.findOne(Model::AdminStaff, Json{{"staffContact", account.userName}, {"status", 1}});
        const Json* level = store.findOne(Model::AccessLevel, Json{{"status", 3}});
        if (!owner || !level)
            return result;
        // Both ids are copied as strings here because the pointers would not survive the builder's
        // first write.
        ownerId = (*owner)["_id"].get<std::string>();
        cabinLevelId = (*level)["_id"].get<std::string>();
    } else {
        ClinicRegistry::NewClinic clinic;
        // The fixed name is requested only while it is free. Otherwise an empty name is passed,
        // and the one actually used is read from the result below.
        clinic.dbName = registry.exists(kDemoDb) ? std::string() : std::string(kDemoDb);
        clinic.countryCode = account.countryCode;
        clinic.regContact = account.contact;
        clinic.ownerContact = account.userName;
        clinic.ownerPassword = account.password;
        clinic.ownerName = "Dr. Meera Arora";
        // Only the name is given at creation; business() fills in the remaining details during the
        // build.
        clinic.business = {{"businessName", "Sanjeevani Homoeo Clinic"}};
        const auto created = registry.createClinic(clinic);
        result.dbName = created.dbName;
        ownerId = created.ownerId;
        cabinLevelId = created.cabinLevelId;
    }
    ClinicStore& store = registry.store(result.dbName);
    // When any step throws, all of its records are rolled back and the exception goes on to the
    // caller. A clinic created just above lies outside this transaction; it is left without
    // patients, so the check at the top does not stop a later attempt.
    store.transaction([&] { DemoBuilder(store, ownerId, cabinLevelId, patients).build(account.password); });
    result.created = true;
    return result;
}

} // namespace mivora::server
