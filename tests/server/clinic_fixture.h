/*
 * Starts a server process, connects a client and signs the owner in before a suite's first test,
 * then shares all three with its tests through static members. Records one test writes are
 * therefore still there for the next. The helpers send requests with the owner's token and depend
 * on startServer having run.
 */
#pragma once

// One server per test suite, with the test clinic's owner signed in.

#include "server_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace server_test {

class ClinicTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startServer({}); }
    static void startServer(ServerProcess::Options options)
    {
        server_ = std::make_unique<ServerProcess>(std::move(options));
        client_ = std::make_unique<HttpClient>(server_->baseUrl());
        token_ = client_->signIn(kOwnerContact, kOwnerPassword);
    }
    static void TearDownTestSuite()
    {
        // The client goes first, as it was made for this server's address.
        client_.reset();
        server_.reset();
    }

    static HttpClient& client() { return *client_; }
    static ServerProcess& server() { return *server_; }
    static const std::string& token() { return token_; }

    static HttpReply call(const std::string& operation, const Json& body)
    {
        // Updates are the one operation sent as PUT.
        return client_->api(operation, body, token_, operation == "common/updateOne" ? "PUT" : "POST");
    }
    // The stored record after an insert; fails the test when the insert fails.
    static Json insert(const std::string& model, const Json& data)
    {
        // Visits have their own insert in the client; other models use the generic one.
        const HttpReply reply = model == "Appointment"
            ? client_->insertVisit(data, token_)
            : call("common/insertOne", {{"useModel", model}, {"useData", data}});
        EXPECT_EQ(reply.status, 200) << model << ": " << reply.body.toStdString();
        return reply.data();
    }
    // The "_id" of the clinic's cabin (doctors') access level, status 3.
    static std::string cabinLevelId()
    {
        const Json levels = call("common/getAll", {{"useModel", "AccessLevel"}}).data()["docs"];
        for (const Json& level : levels) {
            if (level["status"] == 3)
                return level["_id"].get<std::string>();
        }
        // Empty when no level has status 3.
        return {};
    }
    static std::string insertId(const std::string& model, const Json& data)
    {
        const Json record = insert(model, data);
        // EXPECT_EQ in insert does not stop the test, so a failed insert gets here and yields an
        // empty id.
        return record.is_object() && record.contains("_id") ? record["_id"].get<std::string>() : std::string();
    }

private:
    static inline std::unique_ptr<ServerProcess> server_;
    static inline std::unique_ptr<HttpClient> client_;
    static inline std::string token_;
};

} // namespace server_test
