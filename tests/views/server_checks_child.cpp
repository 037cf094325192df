// A view program whose stand-in server or requests go wrong as MIVORA_SERVER_CHECKS_FAULT says, run by
// server_checks_view_test: the harness's checks must fail it as they fail any view program.

#include "server_harness.h"
#include "view_fixture.h"

#include <QtTest>

#include <csignal>

class ServerChecksChild : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void run()
    {
        const QByteArray fault = qgetenv("MIVORA_SERVER_CHECKS_FAULT");
        QVERIFY(startServer());
        if (fault == "exit code in the test" || fault == "exit code after the run")
            client_->control({{"action", "exitCode"}, {"code", 3}});
        else if (fault == "refused control")
            client_->control({{"action", "noSuchAction"}});
        else if (fault == "refused sign-in")
            QVERIFY(!signIn(server_test::kOwnerContact, "not the password"));
        else if (fault == "crash")
            QCOMPARE(::kill(static_cast<pid_t>(server_->pid()), SIGKILL), 0);
        else if (fault == "would not end") // a stopped process keeps SIGTERM pending; SIGKILL still ends it
            QCOMPARE(::kill(static_cast<pid_t>(server_->pid()), SIGSTOP), 0);
        else
            QCOMPARE(fault, QByteArray("none"));
        // The server stops here, or with the test object after the run.
        if (fault != "exit code after the run")
            server_.reset();
    }
};

MIVORA_VIEW_TEST_MAIN(ServerChecksChild)
#include "server_checks_child.moc"
