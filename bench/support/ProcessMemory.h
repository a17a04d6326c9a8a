#pragma once

#include <QList>
#include <QProcess>
#include <QStringList>

// What a benchmark measures of a command and the processes it starts (the
// offices among them), read from /proc.
namespace ProcessMemory {

// Every process whose parent chain leads to `root`, itself included.
QList<qint64> processTree(qint64 root);

// The proportional set size of `pid` in KiB; 0 once it has ended.
qint64 pssKiB(qint64 pid);

// Processor time, user and system, of the children of this process that
// were waited for so far, and of theirs that they waited for.
double childrenCpuSeconds();

// A command run to its end, the memory of its whole process tree sampled
// every tenth of a second: its time, the peak of that memory, how it ended.
struct Measured
{
    double seconds = 0;
    qint64 peakKiB = 0;
    // Processor time, user and system, of the command and of every process
    // below it that was waited for (offices ended by it count, not one left
    // running).
    double cpuSeconds = 0;
    int exitCode = -1; // -1 when it crashed or did not start
};
Measured run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel);

} // namespace ProcessMemory
