/*
 * Runs a command to its end and measures it from outside. While it runs, each sample rebuilds its
 * process tree from /proc and adds up the memory of the members, and the highest sum is kept as
 * the peak. Processor time comes from the system's running total for finished children, read
 * before and after, so the difference is the command's own only if no other child is waited for
 * meanwhile.
 */
#include "bench/support/ProcessMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMultiHash>
#include <QRegularExpression>
#include <sys/resource.h>

namespace ProcessMemory {

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QList<qint64> processTree(qint64 root)
{
    QMultiHash<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // What is left after the name starts with the state, so the parent is the second field:
        // "12 (a b) S 7 ..." gives "S" and "7", and 12 is filed under 7.
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), pid);
    }
    QList<qint64> tree { root };
    // The list grows while it is walked, so children added here are visited in their turn. An
    // index stays valid through that growth, where an iterator would not.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.values(tree.at(i));
    return tree;
}

qint64 pssKiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression pss(
        QStringLiteral("^Pss:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    return pss.match(QString::fromLatin1(rollup.readAll())).captured(1).toLongLong();
}

Measured run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
    QProcess::ProcessChannelMode channels)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(channels);
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    Measured measured;
    if (!process.waitForStarted())
        return measured;
    // The wait is also the sampling interval: it returns false after 100 ms with the command still
    // running. A command that ends within the first wait is not sampled and keeps a peak of 0.
    while (!process.waitForFinished(100)) {
        qint64 total = 0;
        for (const qint64 pid : processTree(process.processId()))
            total += pssKiB(pid);
        measured.peakKiB = std::max(measured.peakKiB, total);
    }
    measured.seconds = double(timer.nsecsElapsed()) / 1e9;
    measured.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    measured.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return measured;
}

} // namespace ProcessMemory
