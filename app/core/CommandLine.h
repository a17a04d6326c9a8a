#pragma once

#include <QString>
#include <QStringList>

namespace CommandLine {

// Every argument after the program's name, as one text without leading or
// trailing blanks.
QString clientId(const QStringList &arguments);

} // namespace CommandLine
