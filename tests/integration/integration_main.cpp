// One Qt application object for the integration tests, a store folder of their own (never the user's
// Documents folder) and the application's controllers, registered as at start-up, so that a local sign-out
// runs for real. Their start-up load is answered by a peer of its own before any test runs.

#include "raw_http_peer.h"

#include "app_config.h"
#include "json_store.h"
#include "main_binding.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir stores;
    mivora::JsonStore::setFolder(stores.path());

    RawHttpPeer startup;
    startup.handler = [](const RawRequest&) {
        return PeerAction{PeerAction::Send,
            jsonResponse(
                200, R"({"data":{"softVersion":"","forceUpdate":false,"specialMessage":"","softMessage":""}})")};
    };
    app_config::setApiBase(startup.base());
    MainBinding::dependencies();
    if (!QTest::qWaitFor([&] { return !startup.requests().isEmpty(); }, 5000))
        return 1;
    QTest::qWait(100);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
