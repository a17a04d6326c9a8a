// Opens the client search dialog on a 50,000-client archive and types names
// into it, timing the opening and each character's reload. Prints wall-clock
// and CPU time of this thread: on a busy machine the second is the steadier.
//
//   bench_archive_ui [archive.mdb]
//
// Without an argument a synthetic archive (50,000 clients, 70,000 equipment
// rows) is written to a temporary folder first. Snapshots go to a temporary
// cache folder, so the first opening always reads the archive.

#include "archive/core/ArchiveAccess.h"
#include "archive/ui/DBGridLookup.h"
#include "archive/ui/FormRicercaCliente.h"
#include "platform/core/AppPaths.h"
#include "platform/database/ArchiveDatabase.h"
#include "tools/jetwriter/JetWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall-clock and CPU time of one step.
class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = threadCpuMs();
    }
    double wallMs() const { return m_wall.nsecsElapsed() / 1e6; }
    double cpuMs() const { return threadCpuMs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

class Stats
{
public:
    void add(const Stopwatch &watch)
    {
        m_wall.append(watch.wallMs());
        m_cpu.append(watch.cpuMs());
    }
    void print(const char *what)
    {
        std::sort(m_wall.begin(), m_wall.end());
        std::sort(m_cpu.begin(), m_cpu.end());
        const auto percentile = [](const QList<double> &sorted, double p) {
            return sorted.at(qMin(sorted.size() - 1, qsizetype(p * sorted.size())));
        };
        std::printf(
            "%-38s n=%3lld  wall median %6.1f  p90 %6.1f  max %6.1f ms | cpu median %6.1f  max %6.1f ms\n",
            what, qlonglong(m_wall.size()), percentile(m_wall, 0.5), percentile(m_wall, 0.9), m_wall.last(),
            percentile(m_cpu, 0.5), m_cpu.last());
    }

private:
    QList<double> m_wall;
    QList<double> m_cpu;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppPaths::setProgramFolder(dir.path());

    QString archivePath;
    if (argc > 1) {
        archivePath = QString::fromLocal8Bit(argv[1]);
    } else {
        archivePath = dir.filePath(QStringLiteral("off.mdb"));
        Stopwatch writing;
        jet::writeDatabase(archivePath, jet::syntheticArchive(50000, 70000));
        std::printf("synthetic archive written in %.0f ms\n", writing.wallMs());
        // A file modified a moment ago is read again at every open, until it settles.
        QThread::msleep(3500);
    }
    const Archive archive(archivePath);

    {
        Stopwatch first;
        FormRicercaCliente dialog(archive);
        dialog.show();
        QApplication::processEvents();
        std::printf("first opening, archive read into its snapshot: %.0f ms, list caption \"%s\"\n",
            first.wallMs(), qPrintable(dialog.findChild<DBGridLookup *>()->caption()));
    }

    Stats opening;
    Stats typing;
    Stats noMatch;
    Stats deleting;
    const QStringList names = { QStringLiteral("rossi"), QStringLiteral("bian"), QStringLiteral("ferr"),
        QStringLiteral("co"), QStringLiteral("m"), QStringLiteral("verdi") };
    for (int round = 0; round < 12; ++round) {
        Stopwatch watch;
        FormRicercaCliente dialog(archive);
        dialog.show();
        QApplication::processEvents();
        opening.add(watch);

        auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("TextRagSoc"));
        text->setFocus();
        for (const QChar c : names.at(round % names.size())) {
            watch.restart();
            QTest::keyClick(text, c.toLatin1());
            QApplication::processEvents();
            typing.add(watch);
        }
        watch.restart();
        QTest::keyClick(text, 'q');
        QApplication::processEvents();
        noMatch.add(watch);
        while (!text->text().isEmpty()) {
            watch.restart();
            QTest::keyClick(text, Qt::Key_Backspace);
            QApplication::processEvents();
            deleting.add(watch);
        }
        dialog.reject();
    }

    opening.print("opening the dialog");
    typing.print("typed character, list reloaded");
    noMatch.print("typed character matching no client");
    deleting.print("backspace, list reloaded");
    return 0;
}
