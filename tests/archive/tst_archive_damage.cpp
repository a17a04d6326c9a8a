/*
 * Writes one sound archive per format, then damages it with seeds 1 to 30 and asks each copy for
 * client 1. The outcome is read from Log.txt, which lies in the same temporary folder as the
 * copies: one new entry is a failed read, none a successful one. The same seeds give the same
 * damage, so a seed named in a failure message is enough to repeat the case.
 */
#include "archive/core/Archive.h"
#include "archive/core/ClientId.h"
#include "archive/core/ClientRecord.h"
#include "platform/core/AppPaths.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/SnapshotCache.h"
#include "tests/archive/ArchiveDamage.h"
#include "tests/support/FixtureArchive.h"
#include "tools/jetwriter/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Damaged archives never bring the caller down: each reader call returns,
// with one log entry when it failed and none when the damage was harmless.
// (bench_archive_damage runs 2,000 copies and reports the times.)
class TestArchiveDamage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void damagedCopiesFailQuietly_data();
    void damagedCopiesFailQuietly();

private:
    QByteArray log() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveDamage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppPaths::setProgramFolder(m_dir->path());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    // Three seconds, so that a damaged copy cannot hold up the run for long.
    SnapshotCache::setTimeLimit(3000ms);
}

void TestArchiveDamage::cleanup()
{
    // The limit is a static setting that outlives the test object, so it is put back here along
    // with the program folder.
    SnapshotCache::setTimeLimit(0ms);
    AppPaths::setProgramFolder(QString());
    m_dir.reset();
}

QByteArray TestArchiveDamage::log() const
{
    QFile file(m_dir->filePath(QStringLiteral("Log.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestArchiveDamage::damagedCopiesFailQuietly_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("generated Access archive") << "jet";
    QTest::newRow("SQLite archive") << "sqlite";
}

void TestArchiveDamage::damagedCopiesFailQuietly()
{
    QFETCH(QString, source);
    const QString original = m_dir->filePath(QStringLiteral("originale.mdb"));
    if (source == QLatin1String("jet")) {
        jet::writeDatabase(original, jet::demoArchive());
    } else {
        FixtureArchive::Client client;
        client.id = 1;
        client.ragioneSociale = QStringLiteral("Rossi & Figli");
        QList<FixtureArchive::Client> clients { client };
        // Together with client 1 this makes 199 clients, so much of the file is not about the
        // client that is read.
        for (int id = 2; id < 200; ++id) {
            client.id = id;
            client.ragioneSociale = QStringLiteral("Cliente %1").arg(id);
            clients.append(client);
        }
        QVERIFY(FixtureArchive::create(original, clients));
    }
    QFile file(original);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    int failed = 0;
    // Thirty consecutive seeds give each kind of damage ten times: seed 1 truncates, 2 zeroes a
    // page, 3 flips bits, and so on.
    for (quint32 seed = 1; seed <= 30; ++seed) {
        const Archive archive(m_dir->filePath(QStringLiteral("copia-%1.mdb").arg(seed)));
        QFile copy(archive.path());
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(ArchiveDamage::damaged(bytes, seed));
        // Closed before reading, so the reader sees the whole copy and not what has been flushed
        // so far.
        copy.close();

        // The log grows over all seeds, so the entries of one read are the difference between the
        // counts before and after it.
        const qsizetype before = log().count("--------------------\r\n");
        const ClientRecordData client = GetItemCliente(archive, ClientId(QStringLiteral("1")));
        const qsizetype entries = log().count("--------------------\r\n") - before;
        QVERIFY2(entries <= 1, qPrintable(QStringLiteral("seed %1: %2 entries").arg(seed).arg(entries)));
        // Adds 0 or 1, as the check above rules out more, so the sum is the number of copies that
        // failed.
        failed += int(entries);
        // Whatever was read is the client asked for, or nothing.
        QVERIFY(client.ID.isEmpty() || client.ID == QLatin1String("1"));
        QFile::remove(archive.path());
    }
    qInfo("%s: %d of 30 damaged copies could not be read", qPrintable(source), failed);
    // Without a single failure the damage would not have reached the reader, and the checks in the
    // loop would show nothing.
    QVERIFY(failed > 0);
}

QTEST_GUILESS_MAIN(TestArchiveDamage)
#include "tst_archive_damage.moc"
