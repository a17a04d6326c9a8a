/*
 * Counts processes by going through the numeric folders of /proc and searching each command line.
 */
#include "tests/office/OfficeProcesses.h"

#include <QDir>
#include <QFile>

int processesMentioning(const QString &text)
{
    const QByteArray needle = text.toUtf8();
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Arguments are separated by zero bytes here, so the text must lie within one argument.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            ++count;
    }
    return count;
}
