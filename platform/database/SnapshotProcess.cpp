/*
 * Starts the archive reader as a child process and turns the way it ended into an Outcome and a
 * message. run() gives the child a process group and a death signal, then waits within the limit.
 * A timeout or a crash takes the whole group down through killGroup(), while a plain non-zero exit
 * is only reported, in the reader's own words when it left some on standard error.
 */
#include "platform/database/SnapshotProcess.h"

#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char *programName = "plicora-jet-snapshot";

// The reader's own messages are short; anything longer is noise.
constexpr qsizetype longestMessage = 2000;

void killGroup(QProcess &process, qint64 groupId)
{
    // A negative number addresses a whole group, here the one named after the reader's pid.
    // Without the test, a pid of 0 would signal the caller's own group.
    if (groupId > 0)
        ::kill(-pid_t(groupId), SIGKILL);
    process.waitForFinished(5000);
}

} // namespace

QString SnapshotProcess::program()
{
    const QString fromEnvironment = qEnvironmentVariable("PLICORA_JET_SNAPSHOT");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // applicationDirPath() needs the application object, so without one this place is skipped.
    if (QCoreApplication::instance()) {
        const QString besideProgram
            = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(programName);
        if (QFileInfo(besideProgram).isExecutable())
            return besideProgram;
    }
    // An installed program has its own, and only that one.
    if (!AppPaths::installedDataFolder().isEmpty())
        return AppPaths::helperFolder() + QLatin1Char('/') + QLatin1String(programName);
    return QStringLiteral(PLICORA_JET_SNAPSHOT_FALLBACK);
}

SnapshotProcess::Outcome SnapshotProcess::run(const QString &archivePath, const QStringList &arguments,
    std::chrono::milliseconds limit, QString *description)
{
    QProcess process;
    process.setProgram(program());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Its own group, so a timeout can stop it together with anything it
    // started; and it dies with us, so a killed Plicora never leaves it
    // reading (and growing) on its own. A parent that died before prctl()
    // took effect shows as a changed parent.
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, so it keeps to bare system calls.
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
    process.start();
    if (!process.waitForStarted()) {
        *description = QStringLiteral("Impossibile avviare il programma di lettura degli archivi '%1': %2.")
                           .arg(process.program(), process.errorString());
        return Outcome::NotStarted;
    }
    // Kept now because processId() is 0 once the reader has ended, and killGroup() needs the
    // number after a crash too.
    const qint64 groupId = process.processId();

    if (!process.waitForFinished(int(limit.count()))) {
        // The message rounds the limit up to whole seconds: 4500 ms gives (4500 + 999) / 1000 = 5.
        killGroup(process, groupId);
        *description
            = QStringLiteral("Lettura dell'archivio '%1' interrotta: nessuna risposta entro %2 secondi. "
                             "L'archivio potrebbe essere danneggiato.")
                  .arg(archivePath)
                  .arg((limit.count() + 999) / 1000);
        return Outcome::ArchiveFailure;
    }

    const QString message = QString::fromUtf8(process.readAllStandardError()).left(longestMessage).trimmed();
    if (process.exitStatus() == QProcess::CrashExit) {
        // The reader itself is gone, but processes it started may still be running in its group.
        killGroup(process, groupId);
        *description = QStringLiteral("Lettura dell'archivio '%1' non riuscita: il programma di lettura si è "
                                      "interrotto. L'archivio potrebbe essere danneggiato.")
                           .arg(archivePath);
        return Outcome::ArchiveFailure;
    }
    if (process.exitCode() != 0) {
        *description = message.isEmpty()
            ? QStringLiteral("Lettura dell'archivio '%1' non riuscita (codice di uscita %2).")
                  .arg(archivePath)
                  .arg(process.exitCode())
            : message;
        return Outcome::ArchiveFailure;
    }
    return Outcome::Done;
}
