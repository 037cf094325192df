// The OPD register against the stand-in clinic server: the credits of a range, a cabin and a shift with their
// count and total, a payment corrected and deleted through its form, and the spreadsheet read back from the
// file itself (its zipped sheet XML), across a day with a clock change too.

#include "../scoped_time_zone.h"
#include "server_suite.h"

#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "global_controller.h"
#include "list_utils.h"
#include "number_format.h"
#include "opd_register_controller.h"
#include "spreadsheet_export.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <ctime>
#include <map>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the system's unzip with -p, which writes one archive member to standard output, and hands
// back those bytes. A process that does not start, runs past 10 seconds or exits with an error
// gives empty bytes; readSheet then finds no rows, so a caller's check of the row count fails
// instead of the helper.
QByteArray unzipPart(const QString& file, const QString& part)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, part});
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// "C12" to column 2, row 11 (from 0).
std::pair<int, int> cellPlace(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    // The letters count in base 26 with A as 1, not 0, so that "AA" differs from "A". For "AB27"
    // the loop gives 1, then 1 * 26 + 2 = 28; taking 1 off at the end makes it column 27, counted
    // from 0.
    for (; i < reference.size() && reference[i].isLetter(); ++i)
        column = column * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
    // The row comes first in the pair and the column second, the order in which readSheet indexes
    // its nested map.
    return {reference.mid(i).toInt() - 1, column - 1};
}

// The number formats of a workbook's cell styles, by style index.
QList<int> styleFormats(const QString& file)
{
    QList<int> formats;
    QXmlStreamReader styles(unzipPart(file, u"xl/styles.xml"_s));
    // A styles part also keeps xf elements under cellStyleXfs. A cell's "s" attribute counts
    // within cellXfs alone, so entries outside it must be skipped or the indexes would shift.
    bool inCellStyles = false;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement() && styles.name() == u"cellXfs")
            inCellStyles = true;
        else if (styles.isEndElement() && styles.name() == u"cellXfs")
            inCellStyles = false;
        else if (inCellStyles && styles.isStartElement() && styles.name() == u"xf")
            formats << styles.attributes().value(u"numFmtId"_s).toInt();
    }
    return formats;
}

// The first sheet of a workbook as rows of texts, each row up to its last written cell, read from the XML. A
// number in the two-decimal format (the built-in 2, "0.00") reads as its value and " (0.00)".
QList<QStringList> readSheet(const QString& file)
{
    // Read before the cells, because a cell carries just a style index and needs this list to tell
    // whether it shows two decimals.
    const QList<int> formats = styleFormats(file);
    QStringList shared;
    // Text cells hold an index into this table. Adding one entry per "t" element keeps the indexes
    // right as long as each shared string is a single run of text.
    QXmlStreamReader strings(unzipPart(file, u"xl/sharedStrings.xml"_s));
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
            shared << strings.readElementText();
    }
    // Cells are gathered by place first, since blank ones are missing from the XML. The ordered
    // inner map lets the loop at the end walk a row's columns from left to right.
    std::map<int, std::map<int, QString>> cells;
    int lastRow = -1;
    QXmlStreamReader sheet(unzipPart(file, u"xl/worksheets/sheet1.xml"_s));
    std::pair<int, int> place{0, 0};
    QString type;
    int style = 0;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        if (sheet.name() == u"row") {
            // Taken from the row element and not from the cells, so a row without a written cell
            // still counts and comes out as an empty list.
            lastRow = std::max(lastRow, sheet.attributes().value(u"r"_s).toInt() - 1);
        } else if (sheet.name() == u"c") {
            // Place, type and style are kept until the cell's "v" or "t" child turns up, as the
            // value sits in an element of its own.
            place = cellPlace(sheet.attributes().value(u"r"_s));
            type = sheet.attributes().value(u"t"_s).toString();
            style = sheet.attributes().value(u"s"_s).toInt();
        } else if (sheet.name() == u"v") {
            const QString value = sheet.readElementText();
            // A cell without a type attribute is a number. A missing style reads as 0, and value()
            // gives 0 for an index outside the list, so neither case can break the lookup.
            const bool twoDecimals = type.isEmpty() && formats.value(style) == 2;
            // For type "s" the value is an index into the shared strings; otherwise it is the text
            // as stored, so 500 in format 2 becomes "500 (0.00)" and a wrong format shows up in a
            // plain text comparison.
            cells[place.first][place.second]
                = type == u"s" ? shared.value(value.toInt()) : value + (twoDecimals ? u" (0.00)"_s : QString());
        } else if (sheet.name() == u"t") {
            cells[place.first][place.second] = sheet.readElementText(); // inline strings
        }
    }
    QList<QStringList> rows;
    for (int r = 0; r <= lastRow; ++r) {
        QStringList row;
        for (const auto& [column, value] : cells[r]) {
            // Fills the gaps left by unwritten cells. A row with cells in columns 2 and 5 gets two
            // blanks, its text, two more blanks and then its number, so row[5] is still the sixth
            // column.
            while (row.size() < column)
                row << QString();
            row << value;
        }
        rows << row;
    }
    return rows;
}

// A row with its trailing empty cells dropped (an empty cell is not written into the file).
QStringList trimmed(QStringList row)
{
    while (!row.isEmpty() && row.last().isEmpty())
        row.removeLast();
    return row;
}

// Gives each test a new server with two doctors, two payment methods, one patient category and a
// download folder of its own. Tests add patients and credits straight on the server and then look
// at the same data through the controller, its form and the saved file.
class OpdRegisterTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // The order matters: the inserts need the signed-in client and its token, and the global
        // lists are fetched last so that they already hold the new doctors and methods.
        freshServer();
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        ASSERT_TRUE(downloads_.isValid());
        api_utils::setDownloadsFolder(downloads_.path());
        // Both doctors get this access level. The check of doctorList below expects exactly these
        // two, so the level decides who counts as a cabin.
        const std::string cabinLevel = cabinLevelId();
        ASSERT_FALSE(cabinLevel.empty());
        gill_ = insert("AdminStaff",
            {{"staffName", "Dr. Gill"}, {"staffContact", "9000000081"}, {"staffPassword", "doctor@81"},
                {"accessLevel", cabinLevel}});
        bansal_ = insert("AdminStaff",
            {{"staffName", "Dr. Bansal"}, {"staffContact", "9000000082"}, {"staffPassword", "doctor@82"},
                {"accessLevel", cabinLevel}});
        const auto methods = client_->api("common/getAll", {{"useModel", "PaymentMethod"}}, token_);
        // Taken while the server's own method is still the one to find, before UPI is added. Its
        // name is read too, because the sheet prints names and not ids.
        cash_ = methods.data()["docs"][0]["_id"].get<std::string>();
        cashName_ = QString::fromStdString(methods.data()["docs"][0]["methodName"].get<std::string>());
        upi_ = insert("PaymentMethod", {{"methodName", "UPI"}});
        category_
            = client_->api("common/getOne", {{"useModel", "PatientCategory"}}, token_).data()["_id"].get<std::string>();

        pushDashboard();
        // waitFor blocks until the coroutine is done, so the size checks below see the finished
        // lists.
        QCoro::waitFor(global().fetchInitData());
        QCoro::waitFor(global().fetchRecords());
        ASSERT_EQ(global().doctorList().size(), 2u);
        ASSERT_EQ(global().paymentMethods().size(), 2u);
    }

    void TearDown() override
    {
        // Asked for before the navigator is reset, while a form left open by a failed test can
        // still be found. Zero means that no form is open and there is nothing to dispose of.
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        ControllerRegistry::instance().disposePage(dashboardPage_);
        ControllerRegistry::instance().find<DashboardController>().stopTimers();
        // The setting outlives the fixture while the temporary folder is removed with it, so the
        // path must not stay behind for the next test.
        api_utils::setDownloadsFolder({});
        // The banner is shared by the whole process. A message left over could satisfy the next
        // test's wait for the same text.
        BannerService::instance().reset();
    }

    // Returns the new record's id. A refused insert is reported with the model and the server's
    // answer, but the test runs on with an empty id if the reply has none, because a fatal
    // assertion cannot be used in a function that returns a value.
    std::string insert(const std::string& model, const Json& data)
    {
        const auto reply = client_->api("common/insertOne", {{"useModel", model}, {"useData", data}}, token_);
        EXPECT_EQ(reply.status, 200) << model << ": " << reply.body.toStdString();
        return reply.data().value("_id", std::string());
    }
    // Name and register number vary, the rest is fixed. The sheet test relies on these details:
    // "S/O Jagjit", "Kharar | Mohali" and an age worked out from 15 June 1990.
    std::string patient(const std::string& name, const std::string& regNo)
    {
        return insert("MemberInfo",
            {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Jagjit"},
                {"patientCategory", category_}, {"regNo", regNo}, {"memberTehsil", "Kharar"},
                {"memberDistrict", "Mohali"}, {"memberDob", "1990-06-15"}});
    }
    // The time is a whole number read as hours, minutes and seconds: 93000 is 09:30:00 and 160001
    // is one second past 16:00:00. The cabin is the id of a doctor, and the type can be changed to
    // make an entry that the register must leave out.
    std::string credit(const std::string& member, const std::string& day, int time, double amount,
        const std::string& cabin, const std::string& method, const std::string& type = "Credit")
    {
        return insert("MemberTransaction",
            {{"memberId", member}, {"transDate", day}, {"transTime", time}, {"transAmount", amount},
                {"transDescription", "Visit fee"}, {"transType", type}, {"transSource", "Payment"},
                {"entryType", "Service"}, {"paySortId", cabin}, {"transPaymentMethod", method}});
    }

    // The screen's controller, fetched once on the range.
    OpdRegisterController& open(const QString& from, const QString& till)
    {
        auto& controller = ControllerRegistry::instance().find<OpdRegisterController>();
        // The controller's own first load has to end before the range is set, or its rows could
        // arrive in the middle of the fetch that the test wants to see.
        EXPECT_TRUE(settle(controller));
        controller.range()->setRange(from, till);
        // Setting the range is followed by a filter call with an empty cabin, which means all
        // cabins; the rows are checked after the wait that follows.
        controller.filterHelper(QString());
        EXPECT_TRUE(settle(controller));
        return controller;
    }
    // Idle, and still idle a moment later: a controller just made starts its first load on a later turn.
    static bool settle(OpdRegisterController& controller)
    {
        // A reset still pending counts as busy: no fetch is running at that moment, but one is
        // about to.
        const auto idle = [&] { return !controller.isLoadingTab1() && !controller.tab(0)->pendingReset; };
        // One idle moment proves little, so the state is checked again after 50 ms of running
        // events. If a load began meanwhile, another round waits for it; after five such rounds
        // the controller counts as not settling.
        for (int round = 0; round < 5; ++round) {
            if (!QTest::qWaitFor(idle, 10000))
                return false;
            QTest::qWait(50);
            if (idle())
                return true;
        }
        return false;
    }
    static QStringList names(OpdRegisterController& controller)
    {
        QStringList out;
        for (const auto& row : controller.tab1Data()->records<mivora::PaymentTransaction>())
            out << (row.memberId ? QString::fromStdString(row.memberId->memberName) : u"-"_s);
        return out;
    }
    Json lastRegisterRequest()
    {
        Json last;
        // Walks the whole log and keeps overwriting, which leaves the body of the latest register
        // request. Without one the result is a null Json.
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            if (entry.value("path", std::string()).ends_with("custom/getPayments"))
                last = entry["body"];
        return last;
    }
    CommonAreaController* openedForm()
    {
        // Gives null when the form does not appear in time, so callers assert on the pointer
        // before they use it.
        if (!QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/common-area"_s; }, 3000))
            return nullptr;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        // The page is busy until it is ready.
        if (!QTest::qWaitFor([] { return !global().isSaving(); }, 2000))
            return nullptr;
        return page;
    }
    std::optional<QString> exportSheet(OpdRegisterController& controller)
    {
        std::optional<QString> out;
        bool done = false;
        // The pointers are passed as parameters and not captured: parameters are copied into the
        // coroutine's frame, while captures would go away with the temporary lambda at the first
        // suspension. The flag is set after the result, so once it is true the result can be read.
        [](OpdRegisterController* c, std::optional<QString>* out, bool* done) -> QCoro::Task<> {
            *out = co_await c->saveSheet();
            *done = true;
        }(&controller, &out, &done);
        // Keeps the event loop turning, which the suspended coroutine needs to go on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return out;
    }

    // googletest makes a new fixture object for each test, so the exported files of one test are
    // not seen by another.
    QTemporaryDir downloads_;
    std::string gill_, bansal_, cash_, upi_, category_;
    QString cashName_;
};

// Three credits fall inside the range and add up to 500 + 250.5 + 1000 = 1750.5. Two of them lie
// one second apart on the clock, at 16:00:00 and 16:00:01, to pin the border between the shifts.
TEST_F(OpdRegisterTest, ListsTheCreditsOfTheRangeCabinAndShiftWithTheirTotals)
{
    const std::string aman = patient("Aman", "R-1"), kiran = patient("Kiran", "R-2");
    credit(aman, "2024-01-05", 93000, 500, gill_, cash_);
    credit(kiran, "2024-01-05", 160000, 250.5, bansal_, upi_);
    credit(aman, "2024-01-06", 160001, 1000, gill_, upi_);
    credit(kiran, "2024-01-06", 120000, 900, gill_, cash_, "Debit"); // not a payment received
    credit(kiran, "2024-01-07", 100000, 75, gill_, cash_); // after the range

    OpdRegisterController& controller = open(u"2024-01-05"_s, u"2024-01-06"_s);
    EXPECT_EQ(controller.tab1Title(), u"OPD Register @ All"_s);
    EXPECT_EQ(controller.sheetBaseName(), u"OPD_Register__All_05-Jan-2024_to_06-Jan-2024"_s);
    EXPECT_EQ(names(controller), (QStringList{u"Aman"_s, u"Kiran"_s, u"Aman"_s}));
    EXPECT_EQ(controller.registerCount(), u"3"_s);
    EXPECT_EQ(controller.registerTotal(), common_utils::indianPriceFormat(1750.5));
    // The request as the register sends it: every row at once, credits and live entries only.
    const Json sent = lastRegisterRequest();
    EXPECT_EQ(sent["useLimit"], 0);
    EXPECT_EQ(sent["usePage"], 1);
    // The expected filter comes from the register's own builder, so this shows that the range
    // arrived with no cabin and no shift. What the filter lets through is shown by the rows.
    EXPECT_EQ(sent["useWhere"], opd_register::registerWhere(u"2024-01-05"_s, u"2024-01-06"_s, QString(), QString()));

    // One filter change with what the screen must show after it. The expected count is not listed,
    // as it follows from the number of names.
    struct Step {
        const char* what;
        std::function<void()> act;
        QString title;
        QStringList names;
        QString total;
    };
    // The steps build on each other, so their order is part of the test. Dr. Gill has 500 + 1000 =
    // 1500; the early shift leaves 500; opening it to all cabins adds Kiran's 250.5 at 16:00:00
    // for 750.5; the late shift then holds just the 1000 at 16:00:01.
    const std::vector<Step> steps = {
        {"one cabin", [&] { controller.filterHelper(QString::fromStdString(gill_)); }, u"OPD Register @ Dr. Gill"_s,
            {u"Aman"_s, u"Aman"_s}, common_utils::indianPriceFormat(1500.0)},
        {"before 4 PM keeps the cabin", [&] { controller.chooseShift(opd_register::beforeFour); },
            u"OPD Register @ Dr. Gill"_s, {u"Aman"_s}, common_utils::indianPriceFormat(500.0)},
        {"all cabins before 4 PM takes 16:00:00", [&] { controller.cabin()->choose(QString()); },
            u"OPD Register @ All"_s, {u"Aman"_s, u"Kiran"_s}, common_utils::indianPriceFormat(750.5)},
        {"after 4 PM starts at 16:00:01", [&] { controller.chooseShift(opd_register::afterFour); },
            u"OPD Register @ All"_s, {u"Aman"_s}, common_utils::indianPriceFormat(1000.0)},
        {"an unknown cabin is all cabins", [&] { controller.filterHelper(u"nobody"_s); }, u"OPD Register @ All"_s,
            {u"Aman"_s}, common_utils::indianPriceFormat(1000.0)},
    };
    for (const Step& step : steps) {
        step.act();
        // Fatal, because comparing rows from the step before would only bury the real failure.
        ASSERT_TRUE(settle(controller)) << step.what;
        EXPECT_EQ(controller.tab1Title(), step.title) << step.what;
        EXPECT_EQ(names(controller), step.names) << step.what;
        EXPECT_EQ(controller.registerTotal(), step.total) << step.what;
        EXPECT_EQ(controller.registerCount(), QString::number(step.names.size())) << step.what;
    }
    EXPECT_EQ(controller.range()->fromDate(), u"2024-01-05"_s); // the range stays through the other filters
}

// Follows one payment through its life: opened with its stored values, refused while a field is
// wrong, saved with four fields changed, found again under its new day and deleted.
TEST_F(OpdRegisterTest, APaymentIsCorrectedThroughItsFormAndDeleted)
{
    const std::string aman = patient("Aman", "R-1");
    const std::string id = credit(aman, "2024-01-05", 93000, 500, gill_, cash_);
    OpdRegisterController& controller = open(u"2024-01-05"_s, u"2024-01-06"_s);
    ASSERT_EQ(controller.tab1Data()->count(), 1);

    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Payment Info"_s);
    EXPECT_TRUE(page->deleteVisible());
    FormModel* form = page->form();
    struct Initial {
        const char* name;
        QString value;
    };
    // Cabin and method are held as ids, not as the names a user sees, and the amount 500 reads as
    // "500.0".
    for (const Initial& f : {Initial{"transDate", u"2024-01-05"_s}, Initial{"paySortId", QString::fromStdString(gill_)},
             Initial{"transAmount", u"500.0"_s}, Initial{"transPaymentMethod", QString::fromStdString(cash_)},
             Initial{"transDescription", u"Visit fee"_s}}) {
        ASSERT_TRUE(form->field(QString::fromLatin1(f.name))) << f.name;
        EXPECT_EQ(form->field(QString::fromLatin1(f.name))->value().toString(), f.value) << f.name;
    }
    // The amount is checked as it is typed.
    FormField* amount = form->field(u"transAmount"_s);
    // The order is chosen so that the valid amount comes last: 650.5 stays in the field and is
    // what gets saved below.
    for (const auto& [typed, message] : {std::pair{u"12a"_s, u"Invalid Number"_s},
             std::pair{QString(), u"This is Required"_s}, std::pair{u"650.5"_s, QString()}}) {
        amount->edit(typed);
        EXPECT_EQ(amount->errorText(), message) << typed.toStdString();
    }
    FormField* date = form->field(u"transDate"_s);
    date->edit(QString());
    EXPECT_EQ(date->errorText(), u"This is Required"_s);
    // Lies outside the open range of 5 to 6 January on purpose, so that the saved payment has to
    // drop out of the list.
    date->edit(u"2024-01-08"_s);
    form->field(u"paySortId"_s)->edit(QString::fromStdString(bansal_));
    form->field(u"transPaymentMethod"_s)->edit(QString::fromStdString(upi_));
    page->commonButtonClick();
    // Depth 1 means that the form page has closed. If it stays open, the banner's text is printed
    // as the likeliest hint to the reason.
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000))
        << BannerService::instance().message().toStdString();
    ASSERT_TRUE(settle(controller));

    // Read from the server directly, so the check does not depend on what the controller keeps in
    // its list.
    const Json stored
        = client_->api("common/getOne", {{"useModel", "MemberTransaction"}, {"useWhere", {{"_id", id}}}}, token_)
              .data();
    EXPECT_EQ(stored["transAmount"], 650.5);
    EXPECT_EQ(stored["transDate"].get<std::string>().substr(0, 10), "2024-01-08");
    EXPECT_EQ(stored["paySortId"], bansal_);
    // The method comes back as a whole record while the cabin stays a plain id, hence the
    // different access.
    EXPECT_EQ(stored["transPaymentMethod"]["_id"], upi_);
    // Moved to another day, it has left the register's range.
    EXPECT_EQ(controller.tab1Data()->count(), 0);

    controller.range()->setRange(u"2024-01-08"_s, u"2024-01-08"_s);
    controller.filterHelper(QString());
    ASSERT_TRUE(settle(controller));
    ASSERT_EQ(controller.tab1Data()->count(), 1);
    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    page = openedForm();
    ASSERT_TRUE(page);
    // Calls the delete action itself for the first tab instead of pressing the button and
    // answering its question. The form has to be open first, since the action takes no id.
    QCoro::waitFor(api_utils::commonDeleteFormData(&controller, 0));
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1; }, 10000));
    ASSERT_TRUE(settle(controller));
    EXPECT_EQ(controller.tab1Data()->count(), 0);
    EXPECT_EQ(controller.registerCount(), u"0"_s);
}

TEST_F(OpdRegisterTest, TheSavedSheetHoldsTheDaysTheirTotalsAndTheMethodTotals)
{
    const std::string aman = patient("Aman", "R-1"), kiran = patient("Kiran", "R-2");
    credit(aman, "2024-01-05", 93000, 500, gill_, cash_);
    credit(kiran, "2024-01-05", 110000, 250.25, bansal_, upi_);
    credit(kiran, "2024-01-07", 170000, 12.5, gill_, upi_);
    // A payment of a patient since deleted still reaches the sheet.
    const std::string gone = patient("Gone", "R-3");
    // This delete keeps the record and sets its status to 0, which is why the payment below can
    // still find a name and a register number.
    ASSERT_EQ(client_
                  ->api("common/updateOne",
                      {{"useModel", "MemberInfo"}, {"useUpdateWhere", gone}, {"useData", {{"status", 0}}},
                          {"isDelete", true}},
                      token_, "PUT")
                  .status,
        200);
    // Entered without the credit helper, because source and entry type differ here and there is no
    // description.
    insert("MemberTransaction",
        {{"memberId", gone}, {"transDate", "2024-01-07"}, {"transTime", 120000}, {"transAmount", 10},
            {"transType", "Credit"}, {"transSource", "Direct"}, {"entryType", "topd"}, {"paySortId", gill_},
            {"transPaymentMethod", cash_}});

    OpdRegisterController& controller = open(u"2024-01-05"_s, u"2024-01-07"_s);
    ASSERT_EQ(controller.tab1Data()->count(), 4);
    const auto path = exportSheet(controller);
    ASSERT_TRUE(path);
    const QFileInfo file(*path);
    EXPECT_EQ(file.absolutePath(), QFileInfo(downloads_.path()).absoluteFilePath());
    // Only the start and the end of the name are pinned, so whatever stands between the range and
    // today's date is left open.
    EXPECT_TRUE(file.fileName().startsWith(u"OPD_Register__All_05-Jan-2024_to_07-Jan-2024_"_s)) << path->toStdString();
    EXPECT_TRUE(file.fileName().endsWith(u"_"_s + date_time_handler::myTodayDate() + u".xlsx"_s));
    const QString saved = u"File Saved : "_s + *path;
    EXPECT_TRUE(QTest::qWaitFor([&] { return BannerService::instance().message() == saved; }, 3000))
        << BannerService::instance().message().toStdString();

    // The age grows with the calendar, so it is worked out for today; a fixed number would fail
    // after the next 15 June.
    const int age = opd_register::ageInYears(QDate(1990, 6, 15), QDate::currentDate());
    const QString years = QString::number(age) + u" Yrs"_s;
    // The serial number starts again at 1 for each day, and 6 January gets no section as nothing
    // was paid. Rows of a day do not follow the clock: Kiran's payment at 17:00:00 stands before
    // the one at 12:00:00. The empty row sets the day sections apart from the totals.
    const QList<QStringList> expected = {
        {u""_s, u""_s, u"OPD Register - All"_s},
        {u""_s, u""_s, u"05-Jan-2024 to 07-Jan-2024"_s, u"Age"_s, u"Tehsil - District"_s, u"Payment"_s, u"Mode"_s},
        {u""_s, u"05-Jan-2024"_s},
        {u"1"_s, u"R-1"_s, u"Aman S/O Jagjit"_s, years, u"Kharar | Mohali"_s, u"500 (0.00)"_s, cashName_},
        {u"2"_s, u"R-2"_s, u"Kiran S/O Jagjit"_s, years, u"Kharar | Mohali"_s, u"250.25 (0.00)"_s, u"UPI"_s},
        {u""_s, u""_s, u"DAY TOTAL"_s, u""_s, u""_s, u"750.25 (0.00)"_s},
        {u""_s, u"07-Jan-2024"_s},
        {u"1"_s, u"R-2"_s, u"Kiran S/O Jagjit"_s, years, u"Kharar | Mohali"_s, u"12.5 (0.00)"_s, u"UPI"_s},
        {u"2"_s, u"R-3"_s, u"Gone S/O Jagjit"_s, years, u"Kharar | Mohali"_s, u"10 (0.00)"_s, cashName_},
        {u""_s, u""_s, u"DAY TOTAL"_s, u""_s, u""_s, u"22.5 (0.00)"_s},
        {},
        {u""_s, u"TOTAL"_s, u""_s, u""_s, u""_s, u"772.75 (0.00)"_s},
        {u""_s, u""_s, cashName_, u"510 (0.00)"_s},
        {u""_s, u""_s, u"UPI"_s, u"262.75 (0.00)"_s},
    };
    const QList<QStringList> read = readSheet(*path);
    // Fatal, as the loop below indexes both lists by the same number.
    ASSERT_EQ(read.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(trimmed(read[i]), trimmed(expected[i])) << "row " << i + 1;
    EXPECT_EQ(controller.registerCount(), u"4"_s);
    EXPECT_EQ(controller.registerTotal(), common_utils::indianPriceFormat(772.75));
}

// Amounts whose sum as reals drifts (1156.55 + 333.33 is 1489.8799999999999): every money cell of the file holds
// the amount to the paisa as a number, in the two-decimal format.
TEST_F(OpdRegisterTest, MoneyCellsHoldTheAmountToThePaisaWithTwoDecimals)
{
    const std::string aman = patient("Aman", "R-1"), kiran = patient("Kiran", "R-2");
    credit(aman, "2024-01-05", 93000, 1156.55, gill_, cash_);
    credit(kiran, "2024-01-05", 110000, 333.33, gill_, cash_);
    OpdRegisterController& controller = open(u"2024-01-05"_s, u"2024-01-05"_s);
    ASSERT_EQ(controller.tab1Data()->count(), 2);
    const auto path = exportSheet(controller);
    ASSERT_TRUE(path);
    const QList<QStringList> read = readSheet(*path);
    // Ten rows: title, heading, the day, two payments, the day's total, a blank row, the grand
    // total and one row for each of the two methods. The indexes below count on this layout.
    ASSERT_EQ(read.size(), 10);
    EXPECT_EQ(read[3].value(5), u"1156.55 (0.00)"_s);
    EXPECT_EQ(read[4].value(5), u"333.33 (0.00)"_s);
    EXPECT_EQ(read[5].value(5), u"1489.88 (0.00)"_s); // the day
    EXPECT_EQ(read[7].value(5), u"1489.88 (0.00)"_s); // all days
    EXPECT_EQ(trimmed(read[8]), (QStringList{u""_s, u""_s, cashName_, u"1489.88 (0.00)"_s}));
    // A method nobody paid with is still listed, with a zero that is a formatted number too.
    EXPECT_EQ(trimmed(read[9]), (QStringList{u""_s, u""_s, u"UPI"_s, u"0 (0.00)"_s}));
    EXPECT_EQ(controller.registerTotal(), u"\u20B91,489.88"_s);
}

// Stepping through days by 24 hours goes wrong here: from midnight on 27 October it lands on 23:00
// of the same date, which would repeat that day or lose the next. One equal payment a day makes
// either slip visible.
TEST_F(OpdRegisterTest, DaysAcrossAClockChangeEachGetTheirSection)
{
    ScopedTimeZone zone("Europe/London"); // 27 October 2024 has 25 hours there
    const std::string aman = patient("Aman", "R-1");
    for (const char* day : {"2024-10-26", "2024-10-27", "2024-10-28"})
        credit(aman, day, 100000, 100, gill_, cash_);
    OpdRegisterController& controller = open(u"2024-10-26"_s, u"2024-10-28"_s);
    ASSERT_EQ(controller.tab1Data()->count(), 3);
    const auto path = exportSheet(controller);
    ASSERT_TRUE(path);
    QStringList days;
    QStringList dayTotals;
    for (const QStringList& row : readSheet(*path)) {
        // Tells a day's heading from the other rows: payments have a serial number in the first
        // cell, and the title row keeps its dates in the third. value() gives an empty text for
        // short rows, so the blank row needs no check of its own.
        if (row.value(0).isEmpty() && row.value(1).contains(u"-Oct-"_s))
            days << row.value(1);
        if (row.value(2) == u"DAY TOTAL")
            dayTotals << row.value(5);
    }
    EXPECT_EQ(days, (QStringList{u"26-Oct-2024"_s, u"27-Oct-2024"_s, u"28-Oct-2024"_s}));
    EXPECT_EQ(dayTotals, (QStringList{u"100 (0.00)"_s, u"100 (0.00)"_s, u"100 (0.00)"_s}));
    EXPECT_EQ(controller.registerCount(), u"3"_s);
}

} // namespace
