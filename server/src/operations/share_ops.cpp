// Printable documents: a one-page PDF of a visit's medicine slip, its payment receipt or one ledger entry,
// drawn with QPdfWriter; with "sendEmail" the document is also put in the clinic's outbox.

#include "base/api_error.h"
#include "base/iso_time.h"
#include "rules/access_rights.h"
#include "rules/clinic_rules.h"
#include "rules/records.h"
#include "security/secret_box.h"
#include "server_context.h"
#include "store/clinic_store.h"

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace mivora::server {

namespace {

// Turns one visit or ledger entry into an A5 PDF and returns its bytes as JSON, optionally queuing
// the same bytes as an email. getPdf runs the path: describe checks rights, loads the records and
// fills a Document with finished text, and renderPdf lays that text out without touching the
// store. The outbox entry is the last step before the reply, so a refused request or an empty PDF
// queues nothing.
struct Line {
    std::string label;
    std::string value;
};

// Holds finished display text only. Rows in amounts are drawn below a second rule with bold
// values; when there are none, as for a medicine slip, that rule is left out too.
struct Document {
    std::string title;
    std::string clinic;
    std::string clinicAddress;
    std::string patient;
    std::string patientDetails;
    std::vector<Line> lines;
    std::vector<Line> amounts;
};

std::string money(double amount)
{
    // Formatting with 'f' and 2 keeps both decimals and adds no digit grouping, so 1250.5 prints
    // as Rs. 1250.50.
    return "Rs. " + QString::number(roundMoney(amount), 'f', 2).toStdString();
}

std::string dayText(const Json& record, const char* key)
{
    const std::string text = textMember(record, key); // the day below is a view into it
    const auto day = dayPart(text);
    return day ? std::string(*day) : std::string();
}

// The name of a medicine value a visit refers to, or "-".
std::string valueName(const ClinicStore& store, const Json& visit, const char* key)
{
    const Json* value = store.get(Model::MedicineInfo, textMember(visit, key));
    return value ? textMember(*value, "valueName") : std::string("-");
}

bool live(const Json* record)
{
    // The null test comes first because callers pass lookup results straight in. The record must
    // have a status key, as operator[] on a const JSON object cannot add one.
    return record && (*record)["status"] == Json(1);
}

Json visitOf(const ClinicStore& store, const Json& body, const std::string& patientId)
{
    const Json* visit = store.get(Model::Appointment, textMember(body, "appId"));
    // A missing visit, one whose status is not 1 and one of another patient get the same answer,
    // so the reply does not tell which case it was.
    if (!live(visit) || textMember(*visit, "patient") != patientId)
        throwNotFound("Appointment Not Found");
    return *visit;
}

Document describe(const ClinicStore& store, const MemberRights& rights, const Json& body)
{
    const std::string type = textMember(body, "selectedType");
    // Receipts and ledger slips show the ledger.
    if (type == "paymentSlip" || type == "transaction")
        rights.requireLedger();
    // The ledger test above comes before this lookup, so a member without that right does not
    // learn whether the patient exists.
    const Json* patient = store.get(Model::MemberInfo, textMember(body, "selectedId"));
    if (!live(patient))
        throwNotFound("Patient Not Found");
    const std::string patientId = textMember(*patient, "_id");
    Document document;
    if (const Json* clinic = store.findOne(Model::BusinessInfo, Json{{"status", 1}})) {
        document.clinic = textMember(*clinic, "businessName");
        document.clinicAddress = textMember(*clinic, "address") + ", " + textMember(*clinic, "city") + " "
            + textMember(*clinic, "pinCode") + "  Ph. " + textMember(*clinic, "businessContact");
    }
    document.patient = textMember(*patient, "memberName") + " " + textMember(*patient, "memberFavourOf") + " "
        + textMember(*patient, "memberFavourName");
    document.patientDetails = "File No. " + textMember(*patient, "regNo") + "   Contact "
        + textMember(*patient, "memberContact") + "   " + textMember(*patient, "patientType");

    if (type == "medicineSlip") {
        const Json visit = visitOf(store, body, patientId);
        document.title = "Medicine Slip";
        // valueName prints a dash for a reference that finds nothing, so a visit with potency 200
        // and neither medicine nor posology found reads "- 200 -". A visit without a vialDays key
        // prints 0 days.
        document.lines = {{"Visit date", dayText(visit, "appointDate")},
            {"Cabin medicine",
                valueName(store, visit, "cabinMedicine") + " " + textMember(visit, "cabinPotency") + " "
                    + valueName(store, visit, "cabinPosology")},
            {"Sachet",
                textMember(visit, "sachitMedicine") + " x " + textMember(visit, "noOfSachit") + " "
                    + valueName(store, visit, "sachitPosology")},
            {"Vial",
                textMember(visit, "vialMedicine") + " " + valueName(store, visit, "vialRepeat") + " for "
                    + std::to_string(visit.value("vialDays", std::int64_t{0})) + " days"},
            {"Note", textMember(visit, "appNote")}};
    } else if (type == "paymentSlip") {
        const Json visit = visitOf(store, body, patientId);
        document.title = "Payment Receipt";
        document.lines = {{"Visit date", dayText(visit, "appointDate")}};
        const std::string day = dayText(visit, "appointDate");
        // Entries are matched by patient and day, not by a visit id, so a payment made for another
        // visit on that day is listed too.
        for (const Json* entry : store.find(Model::MemberTransaction,
                 Json{{"memberId", patientId}, {"transDate", day}, {"transSource", "Payment"}, {"status", 1}})) {
            document.amounts.push_back({textMember(*entry, "transType") + ": " + textMember(*entry, "transDescription"),
                money((*entry)["transAmount"].get<double>())});
        }
        // No day is passed, so this is the balance at printing time: a receipt reprinted after
        // later ledger entries can show another figure.
        document.amounts.push_back({"Balance", money(ledgerBalance(store, patientId))});
    } else if (type == "transaction") {
        const Json* entry = store.get(Model::MemberTransaction, textMember(body, "transactionId"));
        if (!live(entry) || textMember(*entry, "memberId") != patientId)
            throwNotFound("Transaction Not Found");
        document.title = "Transaction Slip";
        document.lines
            = {{"Date", dayText(*entry, "transDate")}, {"Description", textMember(*entry, "transDescription")}};
        document.amounts = {{textMember(*entry, "transType"), money((*entry)["transAmount"].get<double>())},
            {"Balance", money(realOf(body, "nowBalance"))}};
    } else {
        throwValidation("Invalid selectedType");
    }
    return document;
}

QByteArray renderPdf(const Document& document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: at its end the painter is destroyed first and then the writer,
        // which completes the PDF in the buffer before bytes is returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A5));
        // At 300 dots per inch the fixed gaps below are dots: 40 is about 3.4 mm, 10 is under 1
        // mm.
        writer.setResolution(300);
        writer.setTitle(toQString(document.title));
        writer.setCreator(QStringLiteral("clinic_server"));
        QPainter painter(&writer);
        const int width = writer.width();
        int y = 0;
        // Draws at the current y, captured by reference, and returns the wrapped height without
        // moving y; the caller advances it. A negative lineWidth means the rest of the page width
        // from x.
        auto text = [&](const std::string& line, int size, bool bold, int x = 0, int lineWidth = -1) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(size);
            font.setBold(bold);
            painter.setFont(font);
            const QRect box(x, y, lineWidth < 0 ? width - x : lineWidth, 2000);
            const QRect used = painter.boundingRect(box, Qt::TextWordWrap, toQString(line));
            painter.drawText(box, Qt::TextWordWrap, toQString(line));
            return used.height();
        };
        y += text(document.clinic, 16, true);
        y += text(document.clinicAddress, 8, false) + 40;
        painter.drawLine(0, y, width, y);
        y += 40;
        y += text(document.title, 13, true) + 20;
        y += text(document.patient, 10, true);
        y += text(document.patientDetails, 9, false) + 40;
        for (const Line& line : document.lines) {
            // Both cells are drawn from the same y and the taller one sets the row height, so a
            // long wrapped note pushes the next row down.
            const int used = std::max(text(line.label, 9, true, 0, width / 3), text(line.value, 9, false, width / 3));
            y += used + 10;
        }
        if (!document.amounts.empty()) {
            y += 30;
            painter.drawLine(0, y, width, y);
            y += 30;
            for (const Line& line : document.amounts) {
                const int used
                    = std::max(text(line.label, 9, false, 0, width * 2 / 3), text(line.value, 9, true, width * 2 / 3));
                y += used + 10;
            }
        }
        y += 60;
        text("Printed on " + localToday(), 7, false);
    }
    return bytes;
}

Reply getPdf(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Document document = describe(store, MemberRights::of(store, *context.session), body);
    const bool sendEmail = memberOf(body, "sendEmail") && body["sendEmail"] == true;
    const std::string address = textMember(body, "useThisEmail");
    static const QRegularExpression emailPattern(QStringLiteral("^[^@\\s]{1,64}@[^@\\s]{1,190}\\.[^@\\s]{1,63}$"));
    if (sendEmail && !emailPattern.match(toQString(address)).hasMatch())
        throwValidation("Invalid Email");
    const QByteArray pdf = renderPdf(document);
    if (pdf.isEmpty())
        throwServerError("Document Failed");
    Json data = Json::array();
    data.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(pdf.size()));
    // The unsigned cast keeps the numbers in 0 to 255; where char is signed, byte 0xE2 would
    // otherwise be listed as -30 instead of 226.
    for (const char byte : pdf)
        data.push_back(static_cast<unsigned char>(byte));
    if (sendEmail) {
        // The clinic's mail account: its password is opened here only, and never written out.
        std::string sender;
        bool senderReady = false;
        if (const Json* clinic = store.findOne(Model::BusinessInfo, Json{{"status", 1}})) {
            sender = textMember(*clinic, "mailUser");
            const auto password = secret_box::open(textMember(*clinic, "mailPass"));
            // True only with a sender name and a password that opened to non-empty text. The entry
            // is queued either way and carries this flag instead of the password.
            senderReady = !sender.empty() && password && !password->empty();
        }
        store.appendOutbox({{"kind", "email"}, {"from", sender}, {"senderReady", senderReady}, {"to", address},
            {"subject", document.title + " - " + document.clinic}, {"patient", document.patient},
            {"document", textMember(body, "selectedType")}, {"attachmentBytes", pdf.size()},
            {"attachment", pdf.toBase64().toStdString()}, {"queuedAt", isoNow()}});
    }
    // The type and data pair is the JSON form of a Node.js Buffer. The array is moved because it
    // holds one element per PDF byte.
    return ok(Json{{"pdfServerBuffer", {{"type", "Buffer"}, {"data", std::move(data)}}}},
        sendEmail ? "Email Sent Successfully" : "PDF Fetched Successfully");
}

} // namespace

void registerShareOperations(OperationRegistry& registry)
{
    Operation pdf{"share/getPdf", getPdf};
    pdf.document = true;
    registry.add(std::move(pdf));
}

} // namespace mivora::server
