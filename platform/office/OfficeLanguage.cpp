/*
 * Chooses the environment an office starts with: finds the locale in force for messages and puts
 * Italian in its place only when that locale names no language.
 */
#include "platform/office/OfficeLanguage.h"

#include <QStringList>

namespace {

// "C.UTF-8" counts as no language, "ca_ES.UTF-8" does not: the comparison is case-sensitive and
// includes the dot.
bool namesNoLanguage(const QString &locale)
{
    return locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX")
        || locale.startsWith(QLatin1String("C."));
}

} // namespace

namespace OfficeLanguage {

QProcessEnvironment forOffice(QProcessEnvironment environment)
{
    QString messages = environment.value(QStringLiteral("LC_ALL"));
    if (messages.isEmpty())
        messages = environment.value(QStringLiteral("LC_MESSAGES"));
    if (messages.isEmpty())
        messages = environment.value(QStringLiteral("LANG"));
    if (!namesNoLanguage(messages))
        return environment;

    const QString all = environment.value(QStringLiteral("LC_ALL"));
    if (!all.isEmpty()) {
        // LC_ALL held every category at `all`: LANG does so once the other
        // categories are gone.
        for (const QString &name : environment.keys()) {
            // LC_ALL goes here too. With LC_ALL=C.UTF-8 and LC_TIME=de_DE, what remains is
            // LANG=C.UTF-8 and the Italian LC_MESSAGES.
            if (name.startsWith(QLatin1String("LC_")))
                environment.remove(name);
        }
        environment.insert(QStringLiteral("LANG"), all);
    }
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("it_IT.UTF-8"));
    return environment;
}

} // namespace OfficeLanguage
