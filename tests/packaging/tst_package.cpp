// The program as a user gets it: `cmake --install` into a folder, and the
// Debian package that cpack makes, unpacked with dpkg -x. Both trees must
// hold every file, pass the desktop validators, and their plicora-merge must
// write the demo letters from the demo archive and example they carry, with
// nothing written into the program's own folders.
#include "platform/document/TextDocument.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a finished program left behind. An exitCode of -1 stands for a crash, a timeout or a
// program that could not be started, so a comparison with 0 fails for these too.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program and waits for it, ten minutes unless told otherwise. A program that cannot be
// started ends in the same branch as one that takes too long, because waitForFinished returns
// false for both.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 600000,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait lets the killed process end before the QProcess goes out of scope.
        process.kill();
        process.waitForFinished();
        return { -1, {}, QStringLiteral("%1 did not finish").arg(program) };
    }
    // After a crash the exit code means nothing, so it is replaced by -1.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

// Paths relative to the prefix, in the form filesUnder returns them, so that one list serves both
// trees. A file newly installed by the build is not checked until it is added here.
const QStringList kInstalledFiles {
    QStringLiteral("bin/plicora"),
    QStringLiteral("bin/plicora-merge"),
    QStringLiteral("libexec/plicora/plicora-jet-snapshot"),
    QStringLiteral("share/plicora/off.mdb"),
    QStringLiteral("share/plicora/examples/Promemoria manutenzione.odt"),
    QStringLiteral("share/plicora/examples/Lettera di esempio.odt"),
    QStringLiteral("share/plicora/examples/Fax di esempio.odt"),
    QStringLiteral("share/plicora/aiuto/aiuto.html"),
    QStringLiteral("share/applications/it.plicora.Plicora.desktop"),
    QStringLiteral("share/metainfo/it.plicora.Plicora.metainfo.xml"),
    QStringLiteral("share/icons/hicolor/scalable/apps/it.plicora.Plicora.svg"),
    QStringLiteral("share/man/man1/plicora.1.gz"),
    QStringLiteral("share/man/man1/plicora-merge.1.gz"),
    QStringLiteral("share/doc/plicora/copyright"),
};

// Hidden files count, so that a stray dot file shows up as well. QDirIterator promises no order;
// sorting lets the lists from before and after a run be compared as text.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// initTestCase builds the installed tree and, where the Debian tools exist, the package and its
// unpacked tree, once for all slots. addTrees turns the trees into rows for the slots that must
// hold for both. The others look at the installed tree or at the package alone. The slots share
// these trees, so one that changes something has to put it back, as installedBatchUsesItsOwnHelper
// does.
class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void treeHoldsEveryFile_data();
    void treeHoldsEveryFile();
    void desktopFilesAreValid();
    void packageDependsOnWhatRunsBeside();
    void installedBatchWritesDemoLetters_data();
    void installedBatchWritesDemoLetters();
    void installedBatchUsesItsOwnHelper();

private:
    void addTrees();

    // Holds the trees, the package and the letters, and takes them all with it when the test
    // object goes.
    QTemporaryDir m_dir;
    QString m_installed; // cmake --install --prefix
    QString m_package; // the .deb, empty when none could be made
    QString m_unpacked; // its /usr, unpacked
    // Set just when the packaging tools are missing; packageDependsOnWhatRunsBeside shows it as
    // the reason for its skip.
    QString m_packageSkipReason;
};

// QtTest runs this before any other slot and before the _data slots, so the paths are set when
// addTrees reads them. A failed check here keeps the other slots from running.
void TestPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_installed = m_dir.filePath(QStringLiteral("prefix"));
    // The PLICORA_ macros must be string literals: QStringLiteral needs one, and the configuration
    // path below is made by joining two.
    const Run install = run(QStringLiteral(PLICORA_CMAKE),
        { QStringLiteral("--install"), QStringLiteral(PLICORA_BUILD_DIR), QStringLiteral("--prefix"),
            m_installed });
    QVERIFY2(install.exitCode == 0, qPrintable(install.err));

    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty()) {
        // A plain return and not QSKIP, which in initTestCase would skip the whole test. This way
        // the installed tree is still tested, and the empty m_package and m_unpacked leave out the
        // package.
        m_packageSkipReason = QStringLiteral("dpkg-deb or dpkg-shlibdeps missing (package dpkg-dev)");
        return;
    }
    const QString packages = m_dir.filePath(QStringLiteral("packages"));
    // The -B folder keeps the package inside m_dir, so the pattern below cannot pick up one from
    // an earlier build.
    const Run cpack = run(QStringLiteral(PLICORA_CPACK),
        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            QStringLiteral(PLICORA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), packages });
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    const QStringList debs = QDir(packages).entryList({ QStringLiteral("plicora_*.deb") }, QDir::Files);
    // Needed before first() is used, and it makes sure that the package tested is the one just
    // made.
    QCOMPARE(debs.size(), 1);
    m_package = QDir(packages).filePath(debs.first());

    const QString root = m_dir.filePath(QStringLiteral("root"));
    // dpkg-deb -x merely unpacks the files: nothing is installed on the system and no root rights
    // are needed.
    const Run unpack = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), m_package, root });
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
    m_unpacked = root + QStringLiteral("/usr");

    const Run installedSize = run(
        QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_package, QStringLiteral("Installed-Size") });
    // For the log alone; no size makes the test fail. The file's bytes are divided by 1024 to
    // match Installed-Size, which counts in KiB.
    qInfo("%s: %lld KiB, installed %s KiB", qPrintable(debs.first()), QFileInfo(m_package).size() / 1024,
        qPrintable(installedSize.out.trimmed()));
}

// Gives one row for a tree or two, depending on whether initTestCase could unpack a package.
// Without the tools the slots run on the installed tree alone and are not skipped.
void TestPackage::addTrees()
{
    QTest::addColumn<QString>("prefix");
    QTest::newRow("cmake --install") << m_installed;
    if (!m_unpacked.isEmpty())
        QTest::newRow("Debian package") << m_unpacked;
}

void TestPackage::treeHoldsEveryFile_data()
{
    addTrees();
}

void TestPackage::treeHoldsEveryFile()
{
    QFETCH(QString, prefix);
    const QStringList files = filesUnder(prefix);
    // The message lists the whole tree, so that a file installed to the wrong place can be spotted
    // there.
    for (const QString &file : kInstalledFiles)
        QVERIFY2(
            files.contains(file), qPrintable(file + QStringLiteral(" missing from: ") + files.join(' ')));
    // Being present is not enough: a program installed as plain data would lose its execute
    // permission and still be in the list.
    for (const char *program : { "bin/plicora", "bin/plicora-merge", "libexec/plicora/plicora-jet-snapshot" })
        QVERIFY(QFileInfo(prefix + QLatin1Char('/') + QLatin1String(program)).isExecutable());
    // Only the program: no build tools, tests or libraries.
    const QStringList extra = QStringList(files).filter(QRegularExpression(
        QStringLiteral("^(bin|libexec)/.*(tst_|bench_|make-archive|odtpack)|\\.(a|h|cmake)$")));
    // The first half of the pattern looks just in bin and libexec, so bin/tst_package would be
    // caught. The second catches the endings .a, .h and .cmake anywhere in the tree.
    QVERIFY2(extra.isEmpty(), qPrintable(extra.join(' ')));
}

// Skipped only when both validators are missing; with one of them, that one's check still runs.
void TestPackage::desktopFilesAreValid()
{
    const QString desktopValidator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (desktopValidator.isEmpty() && appstream.isEmpty())
        QSKIP("desktop-file-validate and appstreamcli missing (desktop-file-utils, appstream)");
    if (!desktopValidator.isEmpty()) {
        const Run check = run(desktopValidator,
            { m_installed + QStringLiteral("/share/applications/it.plicora.Plicora.desktop") });
        QCOMPARE(check.exitCode, 0);
        // It reports nothing at all: no error, no warning, no hint.
        QCOMPARE(check.out + check.err, QString());
    }
    // --no-net keeps appstreamcli from trying the addresses in the file, so the result does not
    // depend on a connection.
    if (!appstream.isEmpty()) {
        const Run check = run(appstream,
            { QStringLiteral("validate"), QStringLiteral("--no-net"),
                m_installed + QStringLiteral("/share/metainfo/it.plicora.Plicora.metainfo.xml") });
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }
}

void TestPackage::packageDependsOnWhatRunsBeside()
{
    if (m_package.isEmpty())
        QSKIP(qPrintable(m_packageSkipReason));
    // With no field named, dpkg-deb -f prints the whole control file, one field after another.
    const Run fields = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_package });
    QCOMPARE(fields.exitCode, 0);
    QString depends;
    QString recommends;
    // The lengths cut off are those of the labels: 9 for "Depends: " and 12 for "Recommends: ".
    // Matching at the start of the line keeps a field such as Pre-Depends out.
    for (const QString &line : fields.out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Depends: ")))
            depends = line.mid(9);
        else if (line.startsWith(QLatin1String("Recommends: ")))
            recommends = line.mid(12);
    }
    QStringList names;
    // Keeps the first word of an entry and drops the version: "libc6 (>= 2.34)" becomes "libc6".
    // The names are then compared whole, so "ure" is not found inside a longer name.
    for (const QString &entry : depends.split(QLatin1Char(',')))
        names << entry.trimmed().section(QLatin1Char(' '), 0, 0);
    // Beside the program (qpdf joins and cuts the batch's PDFs; the system's
    // certificates verify mail servers), and from its shared libraries
    // (dpkg-shlibdeps).
    for (const char *name : { "libreoffice-writer", "ure", "fonts-liberation2", "qt6-translations-l10n",
             "libqt6sql6-sqlite", "qpdf", "libc6", "libqt6widgets6", "libqt6svg6", "libmdb3", "libsqlite3-0",
             "libzip4", "libuno-cppu3", "libgmime-3.0-0", "libcurl4", "libqt6keychain1", "ca-certificates" })
        QVERIFY2(names.contains(QLatin1String(name)),
            qPrintable(QLatin1String(name) + QStringLiteral(" not in ") + depends));
    // The recommended packages are searched as plain text, not split into names as above.
    QVERIFY2(recommends.contains(QLatin1String("libreoffice-l10n-it")), qPrintable(recommends));
    // The label sheets' catalogue, for part numbers such as "Avery L7160".
    QVERIFY2(recommends.contains(QLatin1String("glabels-data")), qPrintable(recommends));
    QVERIFY2(recommends.contains(QLatin1String("xdg-utils")), qPrintable(recommends));

    // apt show prints the description as it stands in the control file.
    const Run description
        = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_package, QStringLiteral("Description") });
    QCOMPARE(description.exitCode, 0);
    const QStringList lines = description.out.trimmed().split(QLatin1Char('\n'));
    // A summary line and at least two lines of longer text.
    QVERIFY(lines.size() > 2);
    // The summary is left out. The lines after it must begin with a space, as the control format
    // asks of continued lines; an ampersand or a leading semicolon would reach the user's screen
    // as it stands.
    for (const QString &line : lines.mid(1))
        QVERIFY2(line.startsWith(QLatin1Char(' ')) && !line.startsWith(QLatin1String(" ;"))
                && !line.contains(QLatin1Char('&')),
            qPrintable(line));
    // The bracket after the space closes the raw string. The text sought is therefore
    // //RagioneSociale, two backslashes and a space, and both backslashes must have survived the
    // packaging.
    QVERIFY2(description.out.contains(QStringLiteral(R"(//RagioneSociale\\ )")), qPrintable(description.out));
}

void TestPackage::installedBatchWritesDemoLetters_data()
{
    addTrees();
}

void TestPackage::installedBatchWritesDemoLetters()
{
    QFETCH(QString, prefix);
    // Taken before the run, to be compared with the tree after it.
    const QString before = filesUnder(prefix).join(QLatin1Char('\n'));
    // One file for each row, so the two trees cannot read each other's letters: "cmake --install"
    // gives "lettere cmake install.odt". It lies in m_dir beside the trees, not inside one, or the
    // comparison at the end would find it.
    const QString out = m_dir.filePath(
        QStringLiteral("lettere %1.odt").arg(QString::fromLatin1(QTest::currentDataTag()).remove('-')));
    QFile::remove(out);
    // No --archive: the installed program finds its demo archive itself.
    const Run merge = run(prefix + QStringLiteral("/bin/plicora-merge"),
        { QStringLiteral("--prototype"),
            prefix + QStringLiteral("/share/plicora/examples/Lettera di esempio.odt"),
            QStringLiteral("--client"), QStringLiteral("1"), QStringLiteral("--client"), QStringLiteral("2"),
            QStringLiteral("--equipment"), QStringLiteral("1=1"), QStringLiteral("--out"), out });
    QVERIFY2(merge.exitCode == 0, qPrintable(merge.err));
    // Exit code 0 is not enough: a warning on the error output fails the test as well.
    QCOMPARE(merge.err, QString());

    const QString text = TextDocument::open(out)->paragraphTexts().join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("Rossi & Figli S.n.c.")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Caffè Sùbito S.r.l.")), qPrintable(text));
    // Two slashes open a field, as in //RagioneSociale, so any left over would be a field that was
    // not filled in.
    QVERIFY2(!text.contains(QStringLiteral("//")), qPrintable(text));
    // Info.ini and Log.txt belong in the user's data folder, never in the tree.
    QCOMPARE(filesUnder(prefix).join(QLatin1Char('\n')), before);
}

void TestPackage::installedBatchUsesItsOwnHelper()
{
    // Without its helper the installed program says where it looked: never
    // in PATH, never in the build folder.
    const QString helper = m_installed + QStringLiteral("/libexec/plicora/plicora-jet-snapshot");
    // Moved aside, not deleted, because the tree is shared with the other slots.
    QVERIFY(QFile::rename(helper, helper + QStringLiteral(".via")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The build folder's bin goes to the front of PATH, so a program that searched there would
    // have every chance to find a helper and this test would notice.
    environment.insert(
        QStringLiteral("PATH"), QStringLiteral(PLICORA_BUILD_DIR "/bin:") + environment.value("PATH"));
    // A cache of its own: the snapshot the earlier runs kept would spare the
    // helper.
    environment.insert(
        QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache-without-helper")));
    const Run merge = run(m_installed + QStringLiteral("/bin/plicora-merge"),
        { QStringLiteral("--prototype"),
            m_installed + QStringLiteral("/share/plicora/examples/Lettera di esempio.odt"),
            QStringLiteral("--client"), QStringLiteral("1"), QStringLiteral("--out"),
            m_dir.filePath(QStringLiteral("senza-aiuto.odt")) },
        600000, environment);
    // Put back before the result is judged: a failed check leaves the function at once, and the
    // tree would stay without its helper.
    QVERIFY(QFile::rename(helper + QStringLiteral(".via"), helper));
    // 1 is the program's own refusal; a crash or a timeout would give -1.
    QCOMPARE(merge.exitCode, 1);
    // The message must name the very path inside the installed tree, which shows where the program
    // looked.
    QVERIFY2(merge.err.contains(QDir::cleanPath(helper)), qPrintable(merge.err));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
