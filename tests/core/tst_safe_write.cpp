/*
 * Checks that text is written to regular files only, and that an unsuitable path is explained
 * before it is read. Each case starts in a fresh folder, where a helper creates what the case's
 * kind calls for: a file, a link, a folder, a FIFO or nothing. The test then writes to that path
 * or asks what is wrong with it. Comparing a neighbouring file, the kind of the path and the
 * folder listing afterwards shows whether a refused write left traces.
 */
#include "platform/core/ReadableFile.h"
#include "platform/core/SafeWrite.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

// Writing where a path may point anywhere: links, folders, FIFOs and
// over-long names are refused with a reason, and never written through.
class TestSafeWrite : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row of data as well, so what one row creates is gone before the next.
    void init();

    void writesOnlyRegularFiles_data();
    void writesOnlyRegularFiles();
    void temporaryNameFitsLongNames();
    void readableFileNamesTheProblem_data();
    void readableFileNamesTheProblem();

private:
    // Makes what `kind` names at `path`; the file a link points to is `victim`.
    bool make(const QString &kind, const QString &path, const QString &victim);

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

using TestFiles::contentOf;
using TestFiles::writeFile;

// lstat describes the path itself. stat would follow the link, so a link to a file would look like
// a file and a dangling one would look missing.
bool isLink(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

void TestSafeWrite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestSafeWrite::make(const QString &kind, const QString &path, const QString &victim)
{
    const QByteArray target = QFile::encodeName(path);
    // Nothing has to be created for these: the path itself is free, lies in a missing folder or
    // has a name too long to create.
    if (kind == QLatin1String("nothing") || kind == QLatin1String("no folder")
        || kind == QLatin1String("long name"))
        return true;
    if (kind == QLatin1String("file"))
        return writeFile(path, "vecchio");
    if (kind == QLatin1String("link"))
        return ::symlink(QFile::encodeName(victim).constData(), target.constData()) == 0;
    // The target does not exist, so a write that followed the link would create it, and the folder
    // listing would show a new file.
    if (kind == QLatin1String("dangling link"))
        return ::symlink(QFile::encodeName(victim + QStringLiteral(".nuovo")).constData(), target.constData())
            == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(target.constData(), 0600) == 0;
    // An unknown kind fails the caller's check, so a misspelt row cannot pass as "nothing".
    return false;
}

void TestSafeWrite::writesOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: written

    QTest::newRow("new file") << "nothing"
                              << "";
    QTest::newRow("existing file") << "file"
                                   << "";
    QTest::newRow("link to a file") << "link"
                                    << "collegamento simbolico";
    QTest::newRow("link to nowhere") << "dangling link"
                                     << "collegamento simbolico";
    QTest::newRow("folder") << "folder"
                            << "è una cartella";
    QTest::newRow("fifo") << "fifo"
                          << "non è un file ordinario";
    QTest::newRow("name too long") << "long name"
                                   << "nome troppo lungo";
    QTest::newRow("missing folder") << "no folder"
                                    << "non esiste";
}

void TestSafeWrite::writesOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString victim = m_dir->filePath(QStringLiteral("altrui.txt"));
    QVERIFY(writeFile(victim, "segreto"));
    QString path = m_dir->filePath(QStringLiteral("uscita.odt"));
    // 300 letters and ".odt" make 304 bytes, more than the 255 that common Linux file systems
    // allow for one name.
    if (kind == QLatin1String("long name"))
        path = m_dir->filePath(QString(300, QLatin1Char('l')) + QStringLiteral(".odt"));
    else if (kind == QLatin1String("no folder"))
        path = m_dir->filePath(QStringLiteral("nessuna/uscita.odt"));
    QVERIFY(make(kind, path, victim));
    // Taken after the case is set up, so that a later difference can only come from the writing.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // The order matters: replacing leaves "nuovo", and appending to that gives "nuovonuovo". The
    // "vecchio" of an existing file must be gone after the first round.
    for (const bool appending : { false, true }) {
        QString error;
        const bool written = appending ? SafeWrite::append(path, "nuovo", &error)
                                       : SafeWrite::replace(path, "nuovo", &error);
        QCOMPARE(written, reason.isEmpty());
        if (reason.isEmpty()) {
            QCOMPARE(contentOf(path), appending ? QByteArray("nuovonuovo") : QByteArray("nuovo"));
            QVERIFY(QFileInfo(path).isFile());
        } else {
            QVERIFY2(error.contains(reason), qPrintable(error));
            QVERIFY2(error.startsWith(QStringLiteral("Impossibile scrivere \"%1\": ").arg(path)),
                qPrintable(error));
            QVERIFY(!error.contains(QLatin1Char('\n')));
            // Asking beforehand must give the same sentence as the failed replacement. The texts
            // are not compared in the appending round.
            QVERIFY2(SafeWrite::refusal(path) == error || appending, qPrintable(SafeWrite::refusal(path)));
        }
        QCOMPARE(contentOf(victim), QByteArray("segreto"));
        // Replacing by renaming a temporary file would turn a link into a regular file without
        // touching its target, so the link itself is checked too.
        QCOMPARE(isLink(path), kind.contains(QLatin1String("link")));
    }
    // No file created beside, temporary or otherwise.
    QStringList after = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // This is the one case where a new entry is wanted, so it is taken out before the listings are
    // compared.
    if (kind == QLatin1String("nothing"))
        after.removeOne(QFileInfo(path).fileName());
    QCOMPARE(after, before);
}

void TestSafeWrite::temporaryNameFitsLongNames()
{
    // The longest name the file system takes still gets a temporary file beside it.
    const QString path = m_dir->filePath(QString(125, QChar(0x00e8)) + QStringLiteral("x.odt"));
    // The letter takes two bytes in UTF-8: 125 times 2, plus 5 for "x.odt", makes 255. A temporary
    // name formed by adding a suffix to this one would be too long.
    QCOMPARE(QFile::encodeName(QFileInfo(path).fileName()).size(), 255);
    QVERIFY2(SafeWrite::refusal(path).isEmpty(), qPrintable(SafeWrite::refusal(path)));
    QString error;
    QVERIFY2(SafeWrite::replace(path, "lettere", &error), qPrintable(error));
    QCOMPARE(contentOf(path), QByteArray("lettere"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { QFileInfo(path).fileName() });
}

void TestSafeWrite::readableFileNamesTheProblem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");

    QTest::newRow("file") << "file"
                          << "";
    // Reading accepts a link to a file, while writing refuses it.
    QTest::newRow("link to a file") << "link"
                                    << "";
    QTest::newRow("missing") << "nothing"
                             << "non esiste";
    QTest::newRow("folder") << "folder"
                            << "è una cartella";
    QTest::newRow("fifo") << "fifo"
                          << "non è un file ordinario";
}

void TestSafeWrite::readableFileNamesTheProblem()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QString victim = m_dir->filePath(QStringLiteral("prototipo.doc"));
    QVERIFY(writeFile(victim, "testo"));
    const QString path = m_dir->filePath(QStringLiteral("scelto.doc"));
    QVERIFY(make(kind, path, victim));
    // A FIFO nobody writes to must not hang the check.
    const QString found = ReadableFile::problem(path);
    QVERIFY2(problem.isEmpty() ? found.isEmpty() : found.contains(problem), qPrintable(found));
}

QTEST_GUILESS_MAIN(TestSafeWrite)
#include "tst_safe_write.moc"
