// What the office library decides without running an office: the language
// the office is started in and the lines it adds to its log.
#include "platform/office/OfficeLanguage.h"
#include "platform/office/OfficeLog.h"

#include <QFile>
#include <QTest>

class TestOfficeOffline : public QObject
{
    Q_OBJECT

private slots:
    void officeLanguage_data();
    void officeLanguage();
    void logLinesCarryDateAndTime();
};

void TestOfficeOffline::officeLanguage_data()
{
    // "NAME=value" entries given, and the locale entries expected.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");

    const QString italian = QStringLiteral("LC_MESSAGES=it_IT.UTF-8");
    QTest::newRow("nothing set") << QStringList {} << QStringList { italian };
    QTest::newRow("LANG=C") << QStringList { "LANG=C" } << QStringList { "LANG=C", italian };
    QTest::newRow("LANG=C.UTF-8") << QStringList { "LANG=C.UTF-8" }
                                  << QStringList { "LANG=C.UTF-8", italian };
    QTest::newRow("LC_MESSAGES=POSIX under German LANG") << QStringList { "LANG=de_DE.UTF-8",
        "LC_MESSAGES=POSIX" } << QStringList { "LANG=de_DE.UTF-8", italian };
    QTest::newRow("LC_ALL=C overrides German") << QStringList { "LANG=de_DE.UTF-8", "LC_ALL=C",
        "LC_TIME=de_DE.UTF-8" } << QStringList { "LANG=C", italian };
    QTest::newRow("German") << QStringList { "LANG=de_DE.UTF-8" } << QStringList { "LANG=de_DE.UTF-8" };
    QTest::newRow("English messages, C elsewhere") << QStringList { "LANG=C", "LC_MESSAGES=en_GB.UTF-8" }
                                                   << QStringList { "LANG=C", "LC_MESSAGES=en_GB.UTF-8" };
    QTest::newRow("Italian by LC_ALL")
        << QStringList { "LC_ALL=it_CH.UTF-8" } << QStringList { "LC_ALL=it_CH.UTF-8" };
}

void TestOfficeOffline::officeLanguage()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    for (const QString &entry : given)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));

    QStringList result = OfficeLanguage::forOffice(environment).toStringList();
    QVERIFY(result.removeAll(QStringLiteral("PATH=/usr/bin")) == 1);
    result.sort();
    expected.sort();
    QCOMPARE(result, expected);
}

void TestOfficeOffline::logLinesCarryDateAndTime()
{
    QFile::remove(OfficeLog::path());
    OfficeLog::append(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 2)),
        QStringLiteral("LibreOffice non è installato:\nil programma soffice non è stato trovato."));
    OfficeLog::append(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), QStringLiteral("Secondo"));

    QFile log(OfficeLog::path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()),
        QStringLiteral(
            "05/03/2026 09:07:02  Plicora: LibreOffice non è installato: il programma soffice non è "
            "stato trovato.\n"
            "31/12/2026 23:59:59  Plicora: Secondo\n"));
}

QTEST_GUILESS_MAIN(TestOfficeOffline)
#include "tst_office_offline.moc"
