/*
 * Runs ArchiveLocation against throwaway folders and checks which archive path it settles on: the
 * line stored in Info.ini, an off.mdb beside the program, in the user's data folder or in a Wine
 * installation, or the file the user picks. CaricaDatabase() shows what is stored, while
 * TrovaDatabase() goes through the whole search and, except for an installed demo, stores what it
 * finds. Fakes replace the file chooser and the message box, so a test can count how often the
 * user was asked. The program folder and HOME belong to the whole process: init() points both at
 * fresh folders, and cleanup() ends that after each test.
 */
#include "archive/core/ArchiveLocation.h"
#include "platform/core/AppPaths.h"
#include "tests/support/FakeServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestArchiveLocation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void infoIniFirstLine_data();
    void infoIniFirstLine();
    void infoIniMissingFileStillUsed();
    void infoIniThatIsNotAFileIsIgnored();
    void archiveBesideProgram_data();
    void archiveBesideProgram();
    void wineDefault();
    void chosenFileIsStored_data();
    void chosenFileIsStored();
    void cancelShowsMessageAndGivesUp();
    void readOnlyProgramFolder_data();
    void readOnlyProgramFolder();
    void installedDemoArchiveIsUsedNotStored();
    void longAndBinaryIni();

private:
    void writeIni(const QByteArray &content);
    QByteArray readIni() const;

    // Held by pointer so that init() can replace both folders for each test; the replaced
    // QTemporaryDir deletes its folder with all that the earlier test wrote there.
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_savedHome;
    FakeFileChooser m_files;
    FakeMessageBox m_messages;
};

void TestArchiveLocation::init()
{
    m_program = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<QTemporaryDir>();
    AppPaths::setProgramFolder(m_program->path());
    m_savedHome = qgetenv("HOME");
    // The Wine installation and the user's data folder are looked up below HOME, so an archive the
    // developer really has there cannot turn up in a test.
    qputenv("HOME", m_home->path().toLocal8Bit());
    // Fresh fakes forget the calls, answers and messages of the test before. The checks below
    // compare absolute counts, such as one call, and rely on this.
    m_files = FakeFileChooser();
    m_messages = FakeMessageBox();
}

void TestArchiveLocation::cleanup()
{
    qputenv("HOME", m_savedHome);
    AppPaths::setProgramFolder(QString());
}

// Writes the bytes unchanged, without text mode, so each test decides for itself about CR LF, a
// missing line end or binary content.
void TestArchiveLocation::writeIni(const QByteArray &content)
{
    QFile file(m_program->filePath(QStringLiteral("Info.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so this cannot tell a missing Info.ini from an
// empty one; cancelShowsMessageAndGivesUp() therefore asks QFile::exists().
QByteArray TestArchiveLocation::readIni() const
{
    QFile file(m_program->filePath(QStringLiteral("Info.ini")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestArchiveLocation::infoIniFirstLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path with CR LF") << QByteArray("/data/off.mdb\r\n") << QStringLiteral("/data/off.mdb");
    QTest::newRow("blanks around") << QByteArray("   /data/off.mdb  \r\nsecond\r\n")
                                   << QStringLiteral("/data/off.mdb");
    QTest::newRow("no line end") << QByteArray("/data/off.mdb") << QStringLiteral("/data/off.mdb");
    // Commas and quotes are plain characters of the path: the line is neither split nor unquoted.
    QTest::newRow("blanks inside kept")
        << QByteArray("/my data/a, \"b\"/off.mdb\r\n") << QStringLiteral("/my data/a, \"b\"/off.mdb");
    // A blank first line means that nothing is stored; the good path on the second line is not
    // taken in its place.
    QTest::newRow("blank first line") << QByteArray("   \r\n/data/off.mdb\r\n") << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestArchiveLocation::infoIniFirstLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    writeIni(content);
    ArchiveLocation location(m_files, m_messages);
    QCOMPARE(location.CaricaDatabase(), expected);
}

// A stored path wins even if it leads nowhere: it comes back as written, Info.ini keeps its bytes,
// and the user is not asked for another archive.
void TestArchiveLocation::infoIniMissingFileStillUsed()
{
    writeIni("/nowhere/off.mdb\r\n");
    ArchiveLocation location(m_files, m_messages);
    QCOMPARE(location.TrovaDatabase(), QStringLiteral("/nowhere/off.mdb"));
    QCOMPARE(readIni(), QByteArray("/nowhere/off.mdb\r\n"));
    QCOMPARE(m_files.calls, 0);
}

// A folder that bears the name Info.ini counts as nothing stored. The search goes on to the
// chooser and still returns the answer, although that name is taken.
void TestArchiveLocation::infoIniThatIsNotAFileIsIgnored()
{
    QVERIFY(QDir(m_program->path()).mkdir(QStringLiteral("Info.ini")));
    m_files.answer = QStringLiteral("/chosen/off.mdb");
    ArchiveLocation location(m_files, m_messages);
    QCOMPARE(location.TrovaDatabase(), QStringLiteral("/chosen/off.mdb"));
    QCOMPARE(m_files.calls, 1);
}

void TestArchiveLocation::archiveBesideProgram_data()
{
    // Entries of the program folder (a trailing slash makes a folder) and
    // the one taken as the archive; none: the user is asked.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("found");
    QTest::newRow("off.mdb") << QStringList { "off.mdb" } << "off.mdb";
    QTest::newRow("OFF.MDB") << QStringList { "OFF.MDB" } << "OFF.MDB";
    QTest::newRow("Off.mdb") << QStringList { "Off.mdb" } << "Off.mdb";
    // The three names can stand side by side only where the file system tells letter case apart.
    // The all lower-case name then wins, wherever it comes in the order.
    QTest::newRow("exact name first") << QStringList { "OFF.MDB", "Off.mdb", "off.mdb" } << "off.mdb";
    // Without the exact name the first in character order is taken: "OFF.mdb" and "off.MDB" differ
    // at once, and 'O' (0x4F) comes before 'o' (0x6F).
    QTest::newRow("others in name order") << QStringList { "off.MDB", "OFF.mdb" } << "OFF.mdb";
    // A folder with the exact name does not end the search, which goes on to a file spelled
    // differently.
    QTest::newRow("folder skipped") << QStringList { "off.mdb/", "OFF.MDB" } << "OFF.MDB";
    QTest::newRow("folder only") << QStringList { "OFF.MDB/" } << "";
    QTest::newRow("other name") << QStringList { "off.mdb.bak", "xoff.mdb" } << "";
}

void TestArchiveLocation::archiveBesideProgram()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, found);
    for (const QString &entry : entries) {
        // For "off.mdb/" chopped(1) leaves "off.mdb" as the folder's name.
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(m_program->path()).mkdir(entry.chopped(1)));
        } else {
            QFile file(m_program->filePath(entry));
            // Opening for writing is enough to create the file. It stays empty, as the search goes
            // by name and kind and not by content.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // Set for rows that need no answer too: should the chooser be asked by mistake, the wrong path
    // and the call count both show it.
    m_files.answer = QStringLiteral("/chosen/off.mdb");

    ArchiveLocation location(m_files, m_messages);
    const QString expected = found.isEmpty() ? m_files.answer : m_program->path() + QLatin1Char('/') + found;
    QCOMPARE(location.TrovaDatabase(), expected);
    QCOMPARE(readIni(), expected.toLocal8Bit() + "\r\n");
    QCOMPARE(m_files.calls, found.isEmpty() ? 1 : 0);
}

void TestArchiveLocation::wineDefault()
{
    // Folder names in other letter case than the Windows default.
    const QString folder = m_home->path() + QStringLiteral("/.wine/drive_c/Program Files/ContaBra");
    QVERIFY(QDir().mkpath(folder));
    // The search has to match OFF.MDB without regard to case, yet return and store the name as it
    // is on disk.
    QFile archive(folder + QStringLiteral("/OFF.MDB"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.close();

    ArchiveLocation location(m_files, m_messages);
    QCOMPARE(location.TrovaDatabase(), folder + QStringLiteral("/OFF.MDB"));
    QCOMPARE(readIni(), (folder + QStringLiteral("/OFF.MDB\r\n")).toLocal8Bit());
    QCOMPARE(m_files.calls, 0);

    // A folder of that name is no archive.
    QVERIFY(archive.remove());
    // The file had to go first, or it would still match and hide whether the folder is taken for
    // an archive.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("off.mdb")));
    QCOMPARE(ArchiveLocation::wineDefaultLocation(), QString());
}

void TestArchiveLocation::chosenFileIsStored_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << QStringLiteral("/srv/archivio/off.mdb")
                           << QStringLiteral("/srv/archivio/off.mdb");
    QTest::newRow("blanks commas quotes") << QStringLiteral("/srv/Studio Rossi, \"vecchio\"/clienti.dat")
                                          << QStringLiteral("/srv/Studio Rossi, \"vecchio\"/clienti.dat");
    QTest::newRow("outer blanks dropped")
        << QStringLiteral("  /srv/off.mdb ") << QStringLiteral("/srv/off.mdb");
}

void TestArchiveLocation::chosenFileIsStored()
{
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    m_files.answer = answer;
    {
        // The inner scope ends this object before the next one is made, so the second search can
        // know the path only from Info.ini.
        ArchiveLocation location(m_files, m_messages);
        QCOMPARE(location.TrovaDatabase(), stored);
    }
    QCOMPARE(m_files.lastTitle, QStringLiteral("Seleziona l'archivio di 'Contabra' o 'Servora' o 'Vendara'"));
    QCOMPARE(m_files.lastFolder, m_program->path());
    QCOMPARE(m_files.lastFilters,
        QStringList({ QStringLiteral("Archivio (off.mdb)"), QStringLiteral("Tutti i file (*.*)") }));
    QCOMPARE(readIni(), stored.toLocal8Bit() + "\r\n");

    // The next start reads it back without asking.
    ArchiveLocation again(m_files, m_messages);
    QCOMPARE(again.TrovaDatabase(), stored);
    // Still the one call of the first search.
    QCOMPARE(m_files.calls, 1);
    QVERIFY(m_messages.shown.isEmpty());
}

// The fake's answer is left empty, which stands for a cancelled chooser. The search then returns
// an empty path after one message and stores nothing.
void TestArchiveLocation::cancelShowsMessageAndGivesUp()
{
    ArchiveLocation location(m_files, m_messages);
    QCOMPARE(location.TrovaDatabase(), QString());
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown[0].icon, MessageBoxService::Icon::Exclamation);
    QCOMPARE(m_messages.shown[0].title,
        QStringLiteral("Necessario Archivio di Clienti di 'Contabra' o 'Servora' o 'Vendara'"));
    QCOMPARE(m_messages.shown[0].text,
        QStringLiteral(
            "Occorre specificare la cartella dell'archivio di 'Contabra' o 'Servora' o 'Vendara' per "
            "poter leggere i dati dei clienti."));
    QVERIFY(!QFile::exists(m_program->filePath(QStringLiteral("Info.ini"))));
}

void TestArchiveLocation::readOnlyProgramFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only folder") << "read-only";
    // Even root cannot create files below /proc.
    QTest::newRow("folder below /proc") << "proc";
    // This folder stays writable. A share/plicora folder beside bin is what makes the program
    // count as installed, and that alone keeps Info.ini out of bin.
    QTest::newRow("installed program") << "installed";
}

void TestArchiveLocation::readOnlyProgramFolder()
{
    QFETCH(QString, kind);
    QString program = m_program->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(program));
    // Created before the folder loses its write permission below. In the "proc" row the program
    // folder then moves elsewhere, so this file is no longer beside it and the user's folder has
    // to supply the archive.
    const QString besideProgram = program + QStringLiteral("/off.mdb");
    QVERIFY(QFile(besideProgram).open(QIODevice::WriteOnly));
    if (kind == QLatin1String("proc"))
        program = QStringLiteral("/proc/plicora-no-such-folder");
    if (kind == QLatin1String("installed"))
        QVERIFY(QDir().mkpath(m_program->filePath(QStringLiteral("share/plicora"))));
    AppPaths::setProgramFolder(program);
    if (kind == QLatin1String("read-only")) {
        // The execute permission has to stay: without it the entries of the folder could not be
        // reached, and off.mdb would not be found.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        if (QFileInfo(program).isWritable())
            QSKIP("permissions do not bind this user (root)");
    }
    const QString userFolder = AppPaths::userDataFolder();
    QCOMPARE(AppPaths::dataFolder(), userFolder);
    QVERIFY(userFolder.startsWith(m_home->path()));

    // An archive in the user's data folder comes after the program folder's.
    const QString inUserFolder = userFolder + QStringLiteral("/off.mdb");
    // QFile makes no parent folders, so this relies on the lookups above having created the user's
    // data folder.
    QVERIFY(QFile(inUserFolder).open(QIODevice::WriteOnly));
    const QString expected = kind == QLatin1String("proc") ? inUserFolder : besideProgram;
    {
        ArchiveLocation location(m_files, m_messages);
        QCOMPARE(location.TrovaDatabase(), expected);
    }
    // The write permission comes back before the checks that follow, since the temporary folder
    // cannot delete the contents of a read-only bin.
    QFile::setPermissions(
        m_program->filePath(QStringLiteral("bin")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!QFile::exists(m_program->filePath(QStringLiteral("bin/Info.ini"))));
    QFile ini(userFolder + QStringLiteral("/Info.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), expected.toLocal8Bit() + "\r\n");

    // The next start reads it back from there.
    ArchiveLocation again(m_files, m_messages);
    // CaricaDatabase() is asked because it does not search: the path can only come from the stored
    // line.
    QCOMPARE(again.CaricaDatabase(), expected);
    QCOMPARE(m_files.calls, 0);
}

void TestArchiveLocation::installedDemoArchiveIsUsedNotStored()
{
    const QString program = m_program->filePath(QStringLiteral("bin"));
    const QString data = m_program->filePath(QStringLiteral("share/plicora"));
    QVERIFY(QDir().mkpath(program) && QDir().mkpath(data));
    AppPaths::setProgramFolder(program);
    ArchiveLocation location(m_files, m_messages);

    // An installed program without its demo asks, starting from its data.
    m_files.answer = QStringLiteral("/srv/off.mdb");
    // RicercaDatabase() finds or asks but does not store: otherwise the empty CaricaDatabase()
    // further down would return this path.
    QCOMPARE(location.RicercaDatabase(), QStringLiteral("/srv/off.mdb"));
    QCOMPARE(m_files.lastFolder, data);

    QVERIFY(QFile(data + QStringLiteral("/off.mdb")).open(QIODevice::WriteOnly));
    QCOMPARE(location.TrovaDatabase(), data + QStringLiteral("/off.mdb"));
    QCOMPARE(m_files.calls, 1);
    // The demo was found but not written down. A stored path would win at the next start and keep
    // the user's own archive from being noticed.
    QCOMPARE(location.CaricaDatabase(), QString());

    // The user's own archive, once in place, wins over the demo and is kept.
    const QString own = AppPaths::userDataFolder() + QStringLiteral("/off.mdb");
    QVERIFY(QFile(own).open(QIODevice::WriteOnly));
    QCOMPARE(location.TrovaDatabase(), own);
    QCOMPARE(location.CaricaDatabase(), own);
    QVERIFY(ArchiveLocation::isDemo(data + QStringLiteral("/off.mdb")));
    QVERIFY(!ArchiveLocation::isDemo(own));

    // Chosen from the window, the demo as any other: the choice is kept.
    m_files.answer = data + QStringLiteral("/off.mdb");
    QCOMPARE(location.chooseArchive(), data + QStringLiteral("/off.mdb"));
    QCOMPARE(location.CaricaDatabase(), data + QStringLiteral("/off.mdb"));
    // The stored choice now beats the user's own archive, which is still in place.
    QCOMPARE(location.TrovaDatabase(), data + QStringLiteral("/off.mdb"));
    m_files.answer = QStringLiteral("/srv/altro/off.mdb");
    QCOMPARE(location.chooseArchive(), QStringLiteral("/srv/altro/off.mdb"));
    QCOMPARE(location.CaricaDatabase(), QStringLiteral("/srv/altro/off.mdb"));
    // An empty answer is a cancelled chooser: chooseArchive() returns nothing and the path stored
    // before stays.
    m_files.answer = QString();
    QCOMPARE(location.chooseArchive(), QString());
    QCOMPARE(location.CaricaDatabase(), QStringLiteral("/srv/altro/off.mdb"));
}

void TestArchiveLocation::longAndBinaryIni()
{
    // One line of 200000 characters: the result has to be shorter than the line but not empty, so
    // reading stops at a limit instead of failing.
    writeIni(QByteArray(200000, 'x') + "\r\n");
    ArchiveLocation location(m_files, m_messages);
    const QString longLine = location.CaricaDatabase();
    QVERIFY(!longLine.isEmpty());
    QVERIFY(longLine.size() < 200000);

    QByteArray garbage;
    // 7919 leaves 239 when divided by 256. As that is odd, the bytes run 0, 239, 222 and so on
    // through all 256 values before repeating, 16 times over, so NUL and line feed are certain to
    // occur.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) & 0xff));
    writeIni(garbage);
    const QString binary = location.CaricaDatabase();
    QVERIFY(!binary.contains(QLatin1Char('\0')));
    QVERIFY(!binary.contains(QLatin1Char('\n')));
}

// No window is opened here, since chooser and message box are fakes, so an application object
// without a GUI is enough.
QTEST_GUILESS_MAIN(TestArchiveLocation)
#include "tst_archivelocation.moc"
