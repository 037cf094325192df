#pragma once

// A stand-in clinic server per test suite, and the client side pointed at it with the owner signed in.

#include "server_harness.h"

#include "app_config.h"
#include "banner_service.h"
#include "storage_utils.h"

#include <gtest/gtest.h>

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
        const auto reply = api("common/insertOne", {{"useModel", model}, {"useData", data}});
        EXPECT_EQ(reply.status, 200) << model << ": " << reply.body.toStdString();
        return reply.data().value("_id", std::string());
    }

    static inline server_test::ServerProcess* server_ = nullptr;
    std::unique_ptr<server_test::HttpClient> client_;
    std::string token_;
};
