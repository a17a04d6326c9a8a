// The real program under SIGTERM, SIGINT and SIGHUP: it ends through its
// normal exit path, and the office it started in the background ends with it.
#include "platform/core/AppPaths.h"
#include "tests/office/OfficeProcesses.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace {

QString officeProfile()
{
    return AppPaths::cacheFolder() + QStringLiteral("/office-profile");
}

bool waitFor(const std::function<bool()> &condition, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

} // namespace

class TestAppSignals : public QObject
{
    Q_OBJECT

private slots:
    void endsWithItsOffice_data();
    void endsWithItsOffice();
};

void TestAppSignals::endsWithItsOffice_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestAppSignals::endsWithItsOffice()
{
    QFETCH(int, signalNumber);
    QCOMPARE(processesMentioning(officeProfile()), 0);

    // A program folder of its own, with the demo archive: Info.ini lands there.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    QVERIFY(QFile::copy(
        QStringLiteral(PLICORA_PROGRAM_DIR "/plicora"), program.filePath(QStringLiteral("plicora"))));
    QVERIFY(QFile::copy(
        QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb"), program.filePath(QStringLiteral("off.mdb"))));

    QProcess plicora;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    plicora.setProcessEnvironment(environment);
    plicora.start(program.filePath(QStringLiteral("plicora")), {});
    QVERIFY(plicora.waitForStarted());

    // soffice and soffice.bin on our profile, then time to connect.
    QVERIFY2(waitFor([] { return processesMentioning(officeProfile()) >= 2; }, 60s),
        qPrintable(QString::fromLocal8Bit(plicora.readAllStandardError())));
    std::this_thread::sleep_for(3s);
    QCOMPARE(plicora.state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(plicora.processId()), signalNumber), 0);
    QVERIFY(plicora.waitForFinished(60000));
    QCOMPARE(plicora.exitStatus(), QProcess::NormalExit);
    QCOMPARE(plicora.exitCode(), 0);
    QVERIFY2(waitFor([] { return processesMentioning(officeProfile()) == 0; }, 15s),
        "the background office outlived Plicora");
}

QTEST_GUILESS_MAIN(TestAppSignals)
#include "tst_app_signals.moc"
