// The client against the stand-in clinic server when things go wrong on the way: a save whose reply is lost,
// start-up loads that fail and then succeed on "Retry", and, through a fault proxy, the writing pad changed after
// a lost reply and a check-in pressed again after one.

#include "server_suite.h"

#include "fault_proxy.h"

#include "app_pages.h"
#include "banner_service.h"
#include "clinic_opd_controller.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "global_controller.h"
#include "list_utils.h"
#include "prescription_controller.h"
#include "register_enquiry_controller.h"
#include "storage_utils.h"
#include "timer_source.h"
#include "upload_slot.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

GlobalController& global()
{
    return ControllerRegistry::instance().find<GlobalController>();
}

class FaultsOnServerTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        Navigator::instance().reset();
        Navigator::instance().push(u"/dashboard"_s);
    }
    void TearDown() override
    {
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
    }

    // Requests of `operation` the server saw since the last clear.
    int seen(const std::string& operation)
    {
        int count = 0;
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            count += entry["path"].get<std::string>().ends_with(operation) ? 1 : 0;
        return count;
    }
};

// A note form on the common form page, saved as a list screen saves its forms.
struct NoteForm {
    bool finished = false;
    std::optional<Json> reply;

    QCoro::Task<> send(FormRequest request)
    {
        finished = false;
        reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
        finished = true;
    }

    CommonAreaController& open()
    {
        auto* form = new FormModel;
        form->add(u"noteTitle"_s, FormField::Kind::Text, u"Title"_s).rules({form_validators::required()});
        common_utils::openCommonArea(common_utils::commonAreaArguments(
            u"Note"_s, u"NEW"_s, form,
            [this] {
                const Json queryMap = {{"useModel", "GeneralNote"}, {"useMessage", "Note"}};
                send(common_utils::formSaveRequest(queryMap, common_utils::openForm()->values(), u"0"_s));
            },
            {}, false));
        auto& page = ControllerRegistry::instance().find<CommonAreaController>();
        EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 2000));
        return page;
    }
};

// The connection breaks after the server got the save and before its reply: the client cannot tell whether the
// note was stored, so it does not send it again by itself. The failure shows and the form stays with its values.
TEST_F(FaultsOnServerTest, SaveWhoseReplyIsLostIsSentOnceAndKeepsTheForm)
{
    NoteForm note;
    QPointer<CommonAreaController> page(&note.open());
    page->form()->field(u"noteTitle"_s)->edit(u"Lost reply note"_s);
    client_->control({{"action", "drop"}, {"operation", "common/insertOne"}, {"ms", 1500}});
    page->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return note.finished; }, 10000));
    QTest::qWait(200); // room for a second attempt, were there one

    EXPECT_EQ(seen("common/insertOne"), 1);
    EXPECT_FALSE(note.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    ASSERT_TRUE(page);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_EQ(page->form()->field(u"noteTitle"_s)->value().toString(), u"Lost reply note"_s);
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 2000));
    EXPECT_EQ(BannerService::instance().message(), u"Server Not Available!"_s);
}

// "Retry" on the first of several start-up banners reloads everything; the banners of the loads that have now
// succeeded go instead of showing one after the other over the loaded dashboard.
TEST_F(FaultsOnServerTest, RetryBannersOfLoadsThatSucceededSinceAreDismissed)
{
    mivora::ManualTimerSource clock;
    mivora::TimerSource::install(&clock);
    global().forgetStaff(); // as after a sign-out: no member from an earlier sign-in
    client_->control({{"action", "fail"}, {"operation", "common/getOne"}, {"status", 500},
        {"message", "ServerError: Staff Store Down"}});
    QCoro::waitFor(global().fetchInitData());

    auto& banners = BannerService::instance();
    clock.advance(600ms);
    ASSERT_EQ(banners.message(), u"Staff Store Down"_s);
    clock.advance(BannerService::hideDelay);
    ASSERT_EQ(banners.message(), u"Data Loading Error2!"_s);
    ASSERT_EQ(banners.waitingCount(), 2); // "Data Loading Error4!" and "Data Loading Error1!"

    banners.triggerAction();
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isRecordsLoading(); }, 10000));
    QTest::qWait(50);
    clock.advance(1s);
    EXPECT_FALSE(banners.visible()) << banners.message().toStdString();
    EXPECT_EQ(banners.waitingCount(), 0);
    EXPECT_EQ(banners.pendingCount(), 0);

    // A banner of a load that failed again stays.
    client_->control({{"action", "fail"}, {"operation", "common/getMultipleAll"}, {"status", 500},
        {"message", "ServerError: Lookups Down"}});
    QCoro::waitFor(global().fetchInitData());
    clock.advance(600ms);
    EXPECT_EQ(banners.message(), u"Lookups Down"_s);
    clock.advance(BannerService::hideDelay);
    EXPECT_EQ(banners.message(), u"Data Loading Error3!"_s);
    clock.advance(1h);
    EXPECT_EQ(banners.message(), u"Data Loading Error3!"_s);
}

// The desk and a cabin doctor through a fault proxy between the client and the server.
class ProxiedFaultsTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(freshOnDashboard());
        category_ = firstId("PatientCategory");
        doctor_ = added("AdminStaff",
            {{"staffName", "Dr. Pad Proxy"}, {"staffContact", "9000000661"}, {"staffPassword", "cabin@661"},
                {"accessLevel", cabinLevelId()}});
        ASSERT_NO_FATAL_FAILURE(openEveryDay());
        QCoro::waitFor(global().fetchRecords());
        proxy_ = std::make_unique<FaultProxy>(server_->port());
        app_config::setApiBase(proxy_->baseUrl());
    }
    void TearDown() override
    {
        closePages();
        app_config::setApiBase(server_->baseUrl());
        proxy_.reset();
    }

    std::string patient(const std::string& name)
    {
        return added("MemberInfo",
            {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Ram"}, {"regNo", "R-" + name},
                {"memberContact", "9812345678"}, {"patientCategory", category_}, {"cabin", doctor_},
                {"patientType", "ACUTE"}, {"dayPrice", -1}});
    }
    Json docs(const std::string& model, const Json& where)
    {
        return api("common/getAll", {{"useModel", model}, {"useWhere", where}, {"useLimit", 0}}).data()["docs"];
    }
    // The files of the clinics' documents folders: name and path.
    std::map<QString, QString> documents() const
    {
        std::map<QString, QString> files;
        const QDir media(server_->dataFolder() + u"/media"_s);
        for (const QString& clinic : media.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir folder(media.filePath(clinic) + u"/documents"_s);
            for (const QString& file : folder.entryList(QDir::Files))
                files.emplace(file, folder.filePath(file));
        }
        return files;
    }
    static QByteArray drawing(int strokes)
    {
        QImage image(200, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        for (int stroke = 0; stroke < strokes; ++stroke) {
            for (int x = 20; x < 180; ++x)
                image.setPixel(x, 20 + 10 * stroke, qRgb(0, 0, 0));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    static bool confirm()
    {
        if (!QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000))
            return false;
        DialogService::instance().answer(DialogService::instance().requestId(), true);
        return true;
    }

    std::string category_, doctor_;
    std::unique_ptr<FaultProxy> proxy_;
};

// A save of the writing pad whose reply is lost, a stroke, then save again: one "Writing" record for the
// writing, naming the file of the drawing with the stroke, and the first drawing's file gone from the folder.
TEST_F(ProxiedFaultsTest, AStrokeAfterALostReplyReplacesTheStoredDrawing)
{
    struct Case {
        const char* name;
        const char* operation; // what the proxy breaks
        FaultProxy::Fault fault;
    };
    const std::vector<Case> cases{
        {"record's reply lost", "common/insertOne", FaultProxy::Fault::LoseReply},
        {"upload's reply lost", "common/media/", FaultProxy::Fault::LoseReply},
        {"record cut", "common/insertOne", FaultProxy::Fault::Cut},
    };
    const std::string p = patient("Pad Stroke");
    common_utils::setMyStorage("token", client_->signIn("9000000661", "cabin@661"));
    pushDashboard();
    QCoro::waitFor(global().fetchInitData());
    Navigator::instance().push(u"/prescription"_s,
        QVariantMap{{u"useProfileId"_s, QString::fromStdString(p)}, {u"entryType"_s, u"Direct"_s},
            {u"appointId"_s, QString()}});
    auto& page = ControllerRegistry::instance().find<PrescriptionController>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isPageLoading() && page.canSave(); }, 10000));
    QSignalSpy cleared(&page, &PrescriptionController::writingSaved);
    const Json writingsOfPatient{{"memberId", p}, {"entryType", "Writing"}, {"status", 1}};
    int strokes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<QString, QString> filesBefore = documents();
        const std::size_t recordsBefore = docs("MemberMedia", writingsOfPatient).size();
        const int clearedBefore = static_cast<int>(cleared.count());

        proxy_->breakRequests(c.operation, c.fault);
        page.saveWriting(drawing(++strokes));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.upload()->isSavingSignature(); }, 15000));
        proxy_->heal();
        ASSERT_EQ(cleared.count(), clearedBefore); // the drawing stays on the pad

        const QByteArray withStroke = drawing(++strokes);
        page.saveWriting(withStroke);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.upload()->isSavingSignature(); }, 15000));
        EXPECT_EQ(cleared.count(), clearedBefore + 1);
        const Json writings = docs("MemberMedia", writingsOfPatient);
        ASSERT_EQ(writings.size(), recordsBefore + 1);
        const std::map<QString, QString> filesAfter = documents();
        std::vector<std::pair<QString, QString>> added;
        std::copy_if(filesAfter.begin(), filesAfter.end(), std::back_inserter(added),
            [&](const auto& file) { return !filesBefore.contains(file.first); });
        ASSERT_EQ(added.size(), 1u) << "one file for the writing";
        EXPECT_EQ(filesAfter.size(), filesBefore.size() + 1) << "the first drawing's file is gone";
        const auto& [file, path] = added.front();
        bool named = false;
        for (const Json& record : writings)
            named = named || record["profileImage"] == file.toStdString();
        EXPECT_TRUE(named) << "the record names the new file: " << writings.dump();
        QFile stored(path);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), withStroke) << "the file holds the drawing with the stroke";
        BannerService::instance().reset();
    }
}

// A check-in whose reply is lost, pressed again: the desk is shown the stored visit's token, as after a check-in
// that went through, and the patient has one visit. On the OPD list, the row shows what is stored.
TEST_F(ProxiedFaultsTest, ACheckInPressedAgainAfterALostReplyShowsTheStoredToken)
{
    const std::string p = patient("Lost Check");
    auto& desk = ControllerRegistry::instance().find<RegisterEnquiryController>();
    ASSERT_TRUE(settled(desk));
    QCoro::waitFor(common_utils::resetThenFetchNewData(&desk, 0, u"search"_s));
    ASSERT_TRUE(settled(desk));
    const QString id = QString::fromStdString(p);
    const Json visitsOfPatient{{"patient", p}};

    proxy_->breakRequests("custom/patientCheckIn", FaultProxy::Fault::LoseReply);
    auto first = desk.runAction(id, u"CheckIn"_s);
    ASSERT_TRUE(confirm());
    QCoro::waitFor(std::move(first));
    proxy_->heal();
    EXPECT_TRUE(bannerSays(u"Server Not Available!"_s)) << BannerService::instance().message().toStdString();
    ASSERT_EQ(docs("Appointment", visitsOfPatient).size(), 1u);
    BannerService::instance().reset();

    auto again = desk.runAction(id, u"CheckIn"_s);
    ASSERT_TRUE(confirm());
    QCoro::waitFor(std::move(again));
    const Json visits = docs("Appointment", visitsOfPatient);
    ASSERT_EQ(visits.size(), 1u);
    const std::int64_t token = visits[0]["checkInNumber"].get<std::int64_t>();
    EXPECT_GT(token, 0);
    EXPECT_TRUE(bannerSays(u"Patient Checked-In Successfully, Token "_s + QString::number(token)))
        << BannerService::instance().message().toStdString();
    BannerService::instance().reset();

    // Once shown, a third press is the usual refusal.
    QCoro::waitFor(desk.runAction(id, u"CheckIn"_s));
    EXPECT_TRUE(bannerSays(u"Already in OPD"_s));
    EXPECT_FALSE(DialogService::instance().isOpen());

    // The OPD list: a check-in whose reply is lost reads the list again, and the row shows the token it holds.
    const std::string booked = patient("Booked Desk");
    added("Appointment",
        {{"patient", booked}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", date_time_handler::myTodayDate().toStdString()}, {"appointTime", "09:00"},
            {"appStatus", "PENDING"}});
    auto& opd = ControllerRegistry::instance().find<ClinicOpdController>();
    QCoro::waitFor(common_utils::resetThenFetchNewData(&opd, 0, u"server"_s));
    ASSERT_TRUE(settled(opd));
    const std::string visit = docs("Appointment", {{"patient", booked}})[0]["_id"].get<std::string>();
    proxy_->breakRequests("common/updateOne", FaultProxy::Fault::LoseReply);
    auto toggle = opd.checkInToggle(QString::fromStdString(visit));
    ASSERT_TRUE(confirm());
    QCoro::waitFor(std::move(toggle));
    proxy_->heal();
    ASSERT_TRUE(settled(opd));
    const Json stored = docs("Appointment", {{"_id", visit}})[0];
    ASSERT_EQ(stored["appStatus"], "CHECKIN");
    const auto* row = opd.tab(0)->rows()->recordWithId<mivora::Appointment>(QString::fromStdString(visit));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->appStatus, "CHECKIN");
    EXPECT_EQ(row->checkInNumber, stored["checkInNumber"].get<std::int64_t>());
}

} // namespace
