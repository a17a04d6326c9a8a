/*
 * Rebuilds a client identifier that the shell split at its blanks.
 */
#include "app/core/CommandLine.h"

namespace CommandLine {

QString clientId(const QStringList &arguments)
{
    return arguments.mid(1).join(QLatin1Char(' ')).trimmed();
}

} // namespace CommandLine
