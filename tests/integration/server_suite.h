#pragma once

// A stand-in clinic server per test suite, and the client side pointed at it with the owner signed in.

#include "server_harness.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_controller.h"
#include "storage_utils.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>

#include <algorithm>
#include <memory>
#include <string>

class ServerSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new server_test::ServerProcess(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // A new server with a fresh clinic in place of the suite's one, for tests whose records would meet those of
    // an earlier test run in the same process.
    static void freshServer()
    {
        delete server_;
        server_ = new server_test::ServerProcess();
    }

    // Clears the server's controls and request log and the banners, points the REST client and media addresses at
    // the server and signs the owner in with the token stored.
    void connectSignedIn()
    {
        ASSERT_TRUE(server_ && server_->running());
        client_ = std::make_unique<server_test::HttpClient>(server_->baseUrl());
        client_->control({{"action", "clear"}});
        app_config::setApiBase(server_->baseUrl());
        app_config::setMediaBase(server_->baseUrl());
        BannerService::instance().reset();
        token_ = client_->signIn(server_test::kOwnerContact, server_test::kOwnerPassword);
        ASSERT_FALSE(token_.empty());
        common_utils::setMyStorage("token", token_);
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }

    // An operation as the signed-in owner ("common/updateOne" is a PUT).
    server_test::HttpReply api(const std::string& operation, const server_test::Json& body)
    {
        return client_->api(operation, body, token_, operation == "common/updateOne" ? "PUT" : "POST");
    }
    // The "_id" of a record the owner inserts; a refusal fails the test.
    std::string added(const std::string& model, const server_test::Json& data)
    {
        const auto reply = model == "Appointment" ? client_->insertVisit(data, token_)
                                                  : api("common/insertOne", {{"useModel", model}, {"useData", data}});
        EXPECT_EQ(reply.status, 200) << model << ": " << reply.body.toStdString();
        return reply.data().value("_id", std::string());
    }

    // The "_id" of the first record of `model` the owner reads.
    std::string firstId(const std::string& model)
    {
        return api("common/getOne", {{"useModel", model}}).data()["_id"].get<std::string>();
    }
    // The "_id" of the clinic's cabin access level (the doctors'), empty when there is none.
    std::string cabinLevelId()
    {
        std::string id;
        const server_test::Json levels = api("common/getAll", {{"useModel", "AccessLevel"}}).data();
        for (const server_test::Json& level : levels["docs"]) {
            if (level["status"] == 3)
                id = level["_id"].get<std::string>();
        }
        return id;
    }
    // The server's logged requests whose path ends with `operation`.
    server_test::Json requests(const std::string& operation)
    {
        server_test::Json out = server_test::Json::array();
        for (const server_test::Json& entry : client_->control({{"action", "requestLog"}})) {
            if (entry["path"].get<std::string>().ends_with(operation))
                out.push_back(entry);
        }
        return out;
    }

    // Every day of this year and the next a full working day in the clinic's calendar.
    void openEveryDay()
    {
        const int year = QDate::currentDate().year();
        for (int y : {year, year + 1}) {
            server_test::Json week{{"entryYear", y}};
            for (const char* d : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
                week[d] = "FULL";
            ASSERT_EQ(api("custom/saveCalendar", week).status, 200);
        }
    }

    static GlobalController& global() { return ControllerRegistry::instance().find<GlobalController>(); }

    // The dashboard as the first page, its page kept for closePages().
    void pushDashboard()
    {
        Navigator::instance().reset();
        Navigator::instance().push(QStringLiteral("/dashboard"));
        dashboardPage_ = Navigator::instance().currentPageId();
    }
    // The dashboard with the signed-in user's start-up data in.
    void openDashboard()
    {
        pushDashboard();
        QCoro::waitFor(global().fetchInitData());
        ASSERT_TRUE(global().staffInfo());
    }
    // A clinic of the case's own, the owner signed in on the dashboard.
    void freshOnDashboard()
    {
        freshServer();
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        ASSERT_NO_FATAL_FAILURE(openDashboard());
    }
    // What a case leaves behind: open confirmations answered "no", the pages (an open form's too), the
    // dashboard's timers and the banners.
    void closePages()
    {
        while (DialogService::instance().isOpen())
            DialogService::instance().answer(DialogService::instance().requestId(), false);
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        if (dashboardPage_ != 0)
            ControllerRegistry::instance().disposePage(dashboardPage_);
        dashboardPage_ = 0;
        ControllerRegistry::instance().find<DashboardController>().stopTimers();
        BannerService::instance().reset();
    }

    // The list's tabs `tabs` have no fetch running or waiting, also a moment later (a reset starts its fetch on
    // the next turn).
    static bool settled(const ListController& list, std::initializer_list<int> tabs = {0})
    {
        const auto idle = [&] {
            return std::all_of(tabs.begin(), tabs.end(),
                [&](int index) { return !list.tab(index)->isLoading() && !list.tab(index)->pendingReset; });
        };
        if (!QTest::qWaitFor(idle, 10000))
            return false;
        QTest::qWait(50);
        return QTest::qWaitFor(idle, 10000);
    }
    // The form of the common form page on top, or null.
    static FormModel* openedForm()
    {
        if (Navigator::instance().currentRoute() != QStringLiteral("/common-area"))
            return nullptr;
        return ControllerRegistry::instance().find<CommonAreaController>().form();
    }
    static bool bannerSays(const QString& message)
    {
        return QTest::qWaitFor([&] { return BannerService::instance().message() == message; }, 5000);
    }
    // Edits field `name` of `form` as a person would (a missing field fails the test).
    static void edit(FormModel* form, const QString& name, const QVariant& value)
    {
        FormField* field = form ? form->field(name) : nullptr;
        ASSERT_TRUE(field) << name.toStdString();
        field->edit(value);
    }
    // The registration form filled for a new patient as the desk fills it, seen by the doctor of `cabin`.
    static void fillNewPatient(
        FormModel* form, const QString& name, const std::string& category, const std::string& cabin)
    {
        using namespace Qt::Literals::StringLiterals;
        edit(form, u"memberName"_s, name);
        edit(form, u"memberFavourName"_s, u"Father"_s);
        edit(form, u"memberContact"_s, u"9876512345"_s);
        edit(form, u"memberDob"_s, u"1990-05-17"_s);
        edit(form, u"memberTehsilHelp"_s, u"Khanna"_s);
        edit(form, u"memberDistrictHelp"_s, u"Ludhiana"_s);
        edit(form, u"patientCategory"_s, QString::fromStdString(category));
        edit(form, u"cabin"_s, QString::fromStdString(cabin));
        edit(form, u"memberPinCode"_s, u"141001"_s);
        edit(form, u"memberState"_s, u"Punjab"_s);
        edit(form, u"memberCountry"_s, u"India"_s);
        edit(form, u"preferredLanguage"_s, u"HINDI"_s);
    }

    // The fields of an enquiry's conversion that the enquiry does not fill, as the desk fills them, for the doctor
    // of `cabin`.
    static void completeConversion(
        FormModel* form, const std::string& category, const std::string& cabin, bool withTehsil = true)
    {
        using namespace Qt::Literals::StringLiterals;
        edit(form, u"memberDob"_s, u"1988-02-29"_s);
        if (withTehsil)
            edit(form, u"memberTehsilHelp"_s, u"Khanna"_s);
        edit(form, u"memberDistrictHelp"_s, u"Ludhiana"_s);
        edit(form, u"memberOccupationHelp"_s, u"Teacher"_s);
        edit(form, u"patientCategory"_s, QString::fromStdString(category));
        edit(form, u"cabin"_s, QString::fromStdString(cabin));
        edit(form, u"preferredLanguage"_s, u"HINDI"_s);
    }

    static inline server_test::ServerProcess* server_ = nullptr;
    std::unique_ptr<server_test::HttpClient> client_;
    std::string token_;
    quint64 dashboardPage_ = 0;
};
