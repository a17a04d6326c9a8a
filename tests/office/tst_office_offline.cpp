// What the office library decides without running an office: the language
// the office is started in, the lines it adds to its log and what it
// records in a private profile.
#include "platform/office/OfficeLanguage.h"
#include "platform/office/OfficeLog.h"
#include "platform/office/OfficeProfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Each slot hands plain values or a scratch folder to OfficeLanguage, OfficeLog or OfficeProfile,
// then checks what comes back or what lies on disk afterwards. QtTest runs a slot once for each
// row that the slot of the same name ending in _data adds. The profile slots work in a
// QTemporaryDir of their own, so none depends on what another left; the log slot works on the file
// that OfficeLog::path() names.
class TestOfficeOffline : public QObject
{
    Q_OBJECT

private slots:
    void officeLanguage_data();
    void officeLanguage();
    void logLinesCarryDateAndTime();
    void profileRecordsVersion_data();
    void profileRecordsVersion();
    void profileRecordsItalianSettings();
    void backgroundChecksFollowTheOffice();
    void javaFollowsTheOffice();
    void installedVersion();
};

void TestOfficeOffline::officeLanguage_data()
{
    // "NAME=value" entries given, and the locale entries expected.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");

    // The entry the result must gain when the given variables leave the messages with no language:
    // nothing set, C or POSIX.
    const QString italian = QStringLiteral("LC_MESSAGES=it_IT.UTF-8");
    QTest::newRow("nothing set") << QStringList {} << QStringList { italian };
    QTest::newRow("LANG=C") << QStringList { "LANG=C" } << QStringList { "LANG=C", italian };
    QTest::newRow("LANG=C.UTF-8") << QStringList { "LANG=C.UTF-8" }
                                  << QStringList { "LANG=C.UTF-8", italian };
    // LC_MESSAGES outranks LANG for messages, so German in LANG does not help here. The POSIX
    // entry is replaced, not joined by a second one, and LANG stays German for everything else.
    QTest::newRow("LC_MESSAGES=POSIX under German LANG") << QStringList { "LANG=de_DE.UTF-8",
        "LC_MESSAGES=POSIX" } << QStringList { "LANG=de_DE.UTF-8", italian };
    // LC_ALL outranks the other variables and would hide an added LC_MESSAGES, so it has to go.
    // Its value C moves to LANG, and LC_TIME goes too: LC_ALL had overridden it, and left in place
    // it would turn the dates German.
    QTest::newRow("LC_ALL=C overrides German") << QStringList { "LANG=de_DE.UTF-8", "LC_ALL=C",
        "LC_TIME=de_DE.UTF-8" } << QStringList { "LANG=C", italian };
    // A real language already rules the messages, so the entries come back as they were given.
    QTest::newRow("German") << QStringList { "LANG=de_DE.UTF-8" } << QStringList { "LANG=de_DE.UTF-8" };
    // LANG=C alone would bring Italian in, but the messages have a language of their own and keep
    // it.
    QTest::newRow("English messages, C elsewhere") << QStringList { "LANG=C", "LC_MESSAGES=en_GB.UTF-8" }
                                                   << QStringList { "LANG=C", "LC_MESSAGES=en_GB.UTF-8" };
    // LC_ALL stays when it names a language, and it_CH is not turned into it_IT.
    QTest::newRow("Italian by LC_ALL")
        << QStringList { "LC_ALL=it_CH.UTF-8" } << QStringList { "LC_ALL=it_CH.UTF-8" };
}

void TestOfficeOffline::officeLanguage()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    // Built empty rather than from the system, so the locale of the machine running the test
    // cannot change a row's outcome.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    for (const QString &entry : given)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));

    QStringList result = OfficeLanguage::forOffice(environment).toStringList();
    // removeAll returns how many entries it took out: one means that a variable with no bearing on
    // the language came through exactly once. It also leaves just the locale entries for the
    // comparison.
    QVERIFY(result.removeAll(QStringLiteral("PATH=/usr/bin")) == 1);
    // The order of the entries is no part of what is tested, so both lists are sorted before they
    // are compared.
    result.sort();
    expected.sort();
    QCOMPARE(result, expected);
}

void TestOfficeOffline::logLinesCarryDateAndTime()
{
    // append adds to what is there, so lines of an earlier run would spoil the comparison of the
    // whole file. The result is not checked, because the file may not exist yet.
    QFile::remove(OfficeLog::path());
    // One-digit day, month, hour, minute and second show the padding: 5 March at 9:07:02 must come
    // out as 05/03/2026 09:07:02. The line break inside the message must become a space, so that
    // an entry stays on one line.
    OfficeLog::append(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 2)),
        QStringLiteral("LibreOffice non è installato:\nil programma soffice non è stato trovato."));
    // The second entry must follow the first, not replace it.
    OfficeLog::append(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), QStringLiteral("Secondo"));

    QFile log(OfficeLog::path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()),
        QStringLiteral(
            "05/03/2026 09:07:02  Plicora: LibreOffice non è installato: il programma soffice non è "
            "stato trovato.\n"
            "31/12/2026 23:59:59  Plicora: Secondo\n"));
}

void TestOfficeOffline::profileRecordsVersion_data()
{
    // The settings file before (null: none), and what must hold after.
    QTest::addColumn<QByteArray>("before");
    // Serves twice: it is the result expected of recordVersion, and it tells whether the file may
    // have changed.
    QTest::addColumn<bool>("recorded");

    // Opens oor:items without closing it. The rows add the end tag themselves, and the damaged one
    // is damaged just by lacking it.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items "
                            "xmlns:oor=\"http://openoffice.org/2001/registry\">\n";
    const QByteArray other = "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop "
                             "oor:name=\"FirstRun\" oor:op=\"fuse\"><value>false</value></prop></item>\n";
    // Holds the same property with another value, so recording 7.4 has to replace this entry
    // instead of adding a second.
    const QByteArray older
        = "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
          "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.3</value></prop></item>\n";
    // A null array, not merely an empty one: the test then writes no file and makes no user
    // folder, and recordVersion has to create both.
    QTest::newRow("new profile") << QByteArray() << true;
    QTest::newRow("settings of the office's own") << head + other + "</oor:items>\n" << true;
    QTest::newRow("an older version") << head + older + other + "</oor:items>\n" << true;
    QTest::newRow("damaged settings left alone") << head + other << false;
}

void TestOfficeOffline::profileRecordsVersion()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, recorded);
    QTemporaryDir profile;
    const QString settings = profile.filePath(QStringLiteral("user/registrymodifications.xcu"));
    if (!before.isNull()) {
        QVERIFY(QDir().mkpath(profile.filePath(QStringLiteral("user"))));
        // The file closes at the end of this block, which puts the buffered bytes on disk before
        // recordVersion reads them.
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }

    QCOMPARE(OfficeProfile::recordVersion(profile.path(), QStringLiteral("7.4")), recorded);
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // Settings that recordVersion refuses must come back byte for byte.
    if (!recorded) {
        QCOMPARE(after, before);
        return;
    }
    // One occurrence in all: for the older profile this shows that 7.3 was replaced and did not
    // stay beside 7.4.
    QCOMPARE(after.count("ooSetupLastVersion"), 1);
    QVERIFY2(after.contains("<prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.4</value>"),
        after.constData());
    // The end tag is still last, so the new item went inside the root element and not after it.
    QVERIFY(after.trimmed().endsWith("</oor:items>"));
    if (before.contains("FirstRun"))
        QVERIFY(after.contains("oor:name=\"FirstRun\""));
    // Once there, the file is not written again.
    const QDateTime written = QFileInfo(settings).lastModified();
    // Without the pause a second write could carry the same time as the first and go unnoticed.
    QTest::qWait(20);
    QVERIFY(OfficeProfile::recordVersion(profile.path(), QStringLiteral("7.4")));
    QCOMPARE(QFileInfo(settings).lastModified(), written);
}

// Two recorders change one file in turn. The test checks that the second keeps the first one's
// version, that en-US gives way to it-IT, and that a repeated call leaves the file untouched.
void TestOfficeOffline::profileRecordsItalianSettings()
{
    // A profile an office ran on under an English locale.
    QTemporaryDir profile;
    QVERIFY(QDir().mkpath(profile.filePath(QStringLiteral("user"))));
    const QString settings = profile.filePath(QStringLiteral("user/registrymodifications.xcu"));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items "
               "xmlns:oor=\"http://openoffice.org/2001/registry\">\n"
               "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooSetupSystemLocale\" "
               "oor:op=\"fuse\"><value>en-US</value></prop></item>\n</oor:items>\n");
    // Closing flushes the text, and it lets the same QFile be opened again below to read what the
    // recorders made of it.
    file.close();

    QVERIFY(OfficeProfile::recordVersion(profile.path(), QStringLiteral("7.4")));
    QVERIFY(OfficeProfile::recordItalianSettings(profile.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    file.close();
    // The en-US entry was replaced: a second one for the same property would make this two.
    QCOMPARE(after.count("ooSetupSystemLocale"), 1);
    // Each item is looked for as one unbroken string, so path, property and value must belong
    // together. The last one is the version recorded before the Italian settings.
    for (const char *item :
        { "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooSetupSystemLocale\" "
          "oor:op=\"fuse\"><value>it-IT</value></prop></item>",
            "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"DefaultLocale\" "
            "oor:op=\"fuse\"><value>it-IT</value></prop></item>",
            "<item oor:path=\"/org.openoffice.Office.Writer/Layout/Other\"><prop oor:name=\"MeasureUnit\" "
            "oor:op=\"fuse\"><value>2</value></prop></item>",
            "<value>7.4</value>" })
        QVERIFY2(after.contains(item), after.constData());
    QVERIFY(after.trimmed().endsWith("</oor:items>"));

    const QDateTime written = QFileInfo(settings).lastModified();
    QTest::qWait(20);
    QVERIFY(OfficeProfile::recordItalianSettings(profile.path()));
    QCOMPARE(QFileInfo(settings).lastModified(), written);
}

// A profile a background office ran on with the checks off gets them back
// for an office that shows letters: the user writes there.
void TestOfficeOffline::backgroundChecksFollowTheOffice()
{
    QTemporaryDir profile;
    QFile file(profile.filePath(QStringLiteral("user/registrymodifications.xcu")));
    // Off first, on the still empty profile, then on over the entries just written: the second
    // turn has to change values that are already there.
    for (const bool on : { false, true }) {
        QVERIFY(OfficeProfile::recordBackgroundChecks(profile.path(), on));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray settings = file.readAll();
        file.close();
        const QByteArray value = on ? "<value>true</value>" : "<value>false</value>";
        // The items stop just before the value. Counting them finds duplicates whatever their
        // value, and adding the value then checks which one is set.
        for (const QByteArray &item :
            { QByteArray("<item oor:path=\"/org.openoffice.Office.Linguistic/SpellChecking\"><prop "
                         "oor:name=\"IsSpellAuto\" oor:op=\"fuse\">"),
                QByteArray("<item oor:path=\"/org.openoffice.Office.Writer/AutoFunction/Completion\"><prop "
                           "oor:name=\"CollectWords\" oor:op=\"fuse\">") }) {
            QCOMPARE(settings.count(item), 1);
            QVERIFY2(settings.contains(item + value), settings.constData());
        }
    }
}

// Java off for an office in the background, as LibreOffice has it for one
// that shows letters; what else the office recorded of Java stays.
void TestOfficeOffline::javaFollowsTheOffice()
{
    QTemporaryDir profile;
    const QDir config(profile.filePath(QStringLiteral("user/config")));
    // Reads the one settings file, whose name is matched by a pattern because its middle part is
    // not fixed here. No file, several files or an unreadable one all give an empty array, and the
    // checks on its content then fail.
    const auto settings = [&] {
        const QStringList found = config.entryList({ QStringLiteral("javasettings_*.xml") }, QDir::Files);
        if (found.size() != 1)
            return QByteArray();
        QFile file(config.filePath(found.first()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Off is an explicit value; allowed is an empty element marked nil, which states no value at
    // all.
    const QByteArray off = "<enabled xsi:nil=\"false\">false</enabled>";
    const QByteArray allowed = "<enabled xsi:nil=\"true\"/>";

    // A new profile for an office that shows letters: nothing to record.
    QVERIFY(OfficeProfile::recordJava(profile.path(), true));
    // A folder that does not exist lists as empty, so this holds whether or not the call made one.
    QVERIFY(config.entryList({ QStringLiteral("javasettings_*.xml") }, QDir::Files).isEmpty());
    QVERIFY(OfficeProfile::recordJava(profile.path(), false));
    QVERIFY2(settings().contains(off), settings().constData());

    // As an office left it, with the runtime it found.
    const QString written
        = config.filePath(config.entryList({ QStringLiteral("javasettings_*.xml") }).first());
    // Written under the name recordJava chose: a file of another name would make two, and
    // settings() accepts just one.
    QFile file(written);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<java "
               "xmlns=\"http://openoffice.org/2004/java/framework/1.0\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<enabled xsi:nil=\"true\"/>\n"
               "<userClassPath xsi:nil=\"true\"/>\n<javaInfo xsi:nil=\"false\" autoSelect=\"true\">"
               "<vendor>Debian</vendor></javaInfo>\n</java>\n");
    file.close();
    // Goes from nil to false, back to nil and to false again, so the value is replaced in both
    // directions.
    for (const bool on : { false, true, false }) {
        QVERIFY(OfficeProfile::recordJava(profile.path(), on));
        const QByteArray after = settings();
        // The unfinished tag matches both forms of the element, so one means that the old form was
        // replaced.
        QCOMPARE(after.count("<enabled"), 1);
        QVERIFY2(after.contains(on ? allowed : off), after.constData());
        QVERIFY(after.contains("<vendor>Debian</vendor></javaInfo>"));
        QVERIFY(after.trimmed().endsWith("</java>"));
    }
}

void TestOfficeOffline::installedVersion()
{
    QTemporaryDir office;
    QVERIFY(QDir().mkpath(office.filePath(QStringLiteral("lib/program"))));
    QVERIFY(QDir().mkpath(office.filePath(QStringLiteral("lib/share/registry"))));
    QFile program(office.filePath(QStringLiteral("lib/program/soffice")));
    // An empty file will do: the version is read from the registry beside it, not asked of the
    // program.
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    // The link lies outside lib, where no share/registry is near it. The registry can be reached
    // just by resolving the link to lib/program/soffice.
    QVERIFY(QFile::link(program.fileName(), office.filePath(QStringLiteral("soffice"))));
    // The program is there but main.xcd is not yet: the answer is an empty version.
    QCOMPARE(OfficeProfile::installedVersion(office.filePath(QStringLiteral("soffice"))), QString());

    QFile registry(office.filePath(QStringLiteral("lib/share/registry/main.xcd")));
    QVERIFY(registry.open(QIODevice::WriteOnly));
    // The first property's name begins like the one wanted and comes before it, so a loose match
    // would return 9.9.9.9. The line breaks and spaces round the second value must not get in the
    // way of 24.8.
    registry.write("<oor:data><prop oor:name=\"ooSetupVersionAboutBox\">\n<value>9.9.9.9</value></prop>"
                   "<prop oor:name=\"ooSetupVersion\">\n        <value>24.8</value>\n</prop></oor:data>");
    registry.close();
    // Found through the link, as /usr/bin/soffice is one.
    QCOMPARE(
        OfficeProfile::installedVersion(office.filePath(QStringLiteral("soffice"))), QStringLiteral("24.8"));
    QCOMPARE(OfficeProfile::installedVersion(office.filePath(QStringLiteral("missing"))), QString());
}

QTEST_GUILESS_MAIN(TestOfficeOffline)
#include "tst_office_offline.moc"
