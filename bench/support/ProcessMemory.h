#pragma once

#include <QList>

// What a benchmark measures of a command and the processes it starts (the
// offices among them), read from /proc.
namespace ProcessMemory {

// Every process whose parent chain leads to `root`, itself included.
QList<qint64> processTree(qint64 root);

// The proportional set size of `pid` in KiB; 0 once it has ended.
qint64 pssKiB(qint64 pid);

} // namespace ProcessMemory
