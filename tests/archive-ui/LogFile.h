#pragma once

#include "platform/core/AppPaths.h"

#include <QFile>

// The entries of Log.txt in the program folder.
inline QStringList logEntries()
{
    QFile file(AppPaths::inProgramFolder(QStringLiteral("Log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries
        = QString::fromLocal8Bit(file.readAll()).split(QStringLiteral("--------------------\r\n"));
    entries.removeLast(); // whatever follows the last hyphen line
    return entries;
}
