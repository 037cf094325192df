// The harness's checks of the stand-in server and of its requests fail a view program as they fail a GoogleTest
// case: a server that ends with another code than 0 or by a signal, one that does not end, a refused sign-in or
// test control. Each fault runs in a view program of its own (server_checks_child), whose exit code and output are
// read.

#include "view_fixture.h"

#include <QProcess>
#include <QtTest>

class ServerChecksViewTest : public QObject {
    Q_OBJECT
private slots:
    void faultFailsTheProgram_data()
    {
        QTest::addColumn<QString>("said");
        QTest::newRow("none") << QString();
        QTest::newRow("exit code in the test") << QStringLiteral("clinic_server ended with exit code 3");
        QTest::newRow("exit code after the run") << QStringLiteral("clinic_server ended with exit code 3");
        QTest::newRow("crash") << QStringLiteral("clinic_server crashed");
        QTest::newRow("would not end") << QStringLiteral("clinic_server did not end within 2000 ms of SIGTERM");
        QTest::newRow("refused sign-in") << QStringLiteral("the sign-in answered 4");
        QTest::newRow("refused control") << QStringLiteral("the test control answered 400");
    }

    void faultFailsTheProgram()
    {
        QFETCH(QString, said);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MIVORA_SERVER_CHECKS_FAULT"), QString::fromLatin1(QTest::currentDataTag()));
        if (said.contains(QStringLiteral("did not end"))) // the others may take their time
            environment.insert(QStringLiteral("MIVORA_TEST_SERVER_END_MS"), QStringLiteral("2000"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(MIVORA_SERVER_CHECKS_CHILD), {});
        QVERIFY(child.waitForFinished(view_test::scaled(120000)));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        if (said.isEmpty()) {
            QVERIFY2(child.exitCode() == 0, qPrintable(output));
        } else {
            QVERIFY2(child.exitCode() != 0, qPrintable(output));
            QVERIFY2(output.contains(said), qPrintable(output));
        }
    }
};

MIVORA_VIEW_TEST_MAIN(ServerChecksViewTest)
#include "server_checks_view_test.moc"
