// Start to window visible: the real plicora, on the demo archive, until its
// main window is mapped on the X display (run under xvfb-run -a). The first
// start writes Info.ini; the later ones read it, as a user's starts do.
#include "tests/office/XWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Milliseconds from start to a mapped window titled with "Plicora"; -1 if
// none came within 30 s.
qint64 startToVisible(const QString &program, const QProcessEnvironment &environment)
{
    QProcess plicora;
    plicora.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    plicora.start(program, {});
    qint64 elapsed = -1;
    while (clock.elapsed() < 30000 && elapsed < 0) {
        if (plicora.state() == QProcess::NotRunning || plicora.waitForFinished(0)) {
            std::fprintf(stderr, "bench_startup: plicora ended before showing a window (exit %d): %s\n",
                plicora.exitCode(), plicora.readAllStandardError().constData());
            return -1;
        }
        for (const XWindows::Window &window : XWindows::visible()) {
            if (window.title.contains(QLatin1String("Plicora")))
                elapsed = clock.elapsed();
        }
        // Each look is a connection of its own to the X server, which also
        // serves the program being timed: not too often.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_t(plicora.processId()), SIGTERM);
    plicora.waitForFinished(30000);
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_startup: no X display; run it as xvfb-run -a bench_startup\n", stderr);
        return 2;
    }
    // Between two starts nothing else may be connected to the display.
    const XWindows::DisplayHold display;
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("plicora"));
    if (!QFile::copy(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora"), program)
        || !QFile::copy(
            QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb"), work.filePath(QStringLiteral("off.mdb")))) {
        std::fputs("bench_startup: build plicora and its demo archive first\n", stderr);
        return 2;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));

    const int runs = 7;
    QList<qint64> times;
    for (int i = 0; i < runs; ++i)
        times << startToVisible(program, environment);
    std::printf("start to window visible, first start: %lld ms\n", times.first());
    QList<qint64> later = times.mid(1);
    // A start without a window within 30 s is counted apart, not as a time.
    const qsizetype missed = later.removeAll(-1);
    if (missed > 0)
        std::printf("later starts without a window within 30 s: %d\n", int(missed));
    if (later.isEmpty())
        return 1;
    std::sort(later.begin(), later.end());
    std::printf("later starts (%d): min %lld ms, median %lld ms, max %lld ms\n", int(later.size()),
        later.first(), later.at(later.size() / 2), later.last());
    return 0;
}
