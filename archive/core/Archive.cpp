/*
 * Hands out snapshots of the archive and decides what a failed read leads to. Outside a run,
 * database() opens the file again at each call; the object made by forRun() carries one held
 * snapshot and answers from it. A reader that catches an error logs it, then calls
 * endRunOnFailure(), which either returns, so that partial data can be given back, or throws.
 */
#include "archive/core/Archive.h"

#include "platform/core/AppPaths.h"
#include "platform/core/RegionalDate.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/SystemClock.h"

#include <QDateTime>

namespace {

const Clock &systemClock()
{
    // A function's static lasts until the program exits, so the pointer the constructor stores
    // stays valid.
    static const SystemClock clock;
    return clock;
}

} // namespace

Archive::Archive(QString path)
    : Archive(std::move(path), systemClock())
{
}

Archive::Archive(QString path, const Clock &clock)
    : m_path(std::move(path))
    , m_clock(&clock)
{
}

Archive Archive::forRun() const
{
    Archive run = *this;
    // Asked of this object, not of the copy: if this is already a run, its own snapshot is passed
    // on and the file is not opened again.
    run.m_run = database().held();
    return run;
}

ArchiveDatabase Archive::database() const
{
    return m_run ? *m_run : ArchiveDatabase::open(m_path);
}

void Archive::endRunOnFailure(const char *reader, const std::exception &error) const
{
    if (!m_run || dynamic_cast<const ParameterError *>(&error))
        return;
    const auto *described = dynamic_cast<const DescribedError *>(&error);
    throw DatabaseError(QStringLiteral("Lettura dell'archivio dei clienti '%1' non riuscita (%2): %3")
                            .arg(m_path, QLatin1String(reader),
                                described ? described->description() : QString::fromLocal8Bit(error.what())));
}

void Archive::WriteErrorLog(const QString &text) const
{
    try {
        const QDateTime now = m_clock->now();
        const QString entry = RegionalDate::shortDate(now.date()) + QStringLiteral("   ")
            + RegionalDate::shortTime(now.time()) + QStringLiteral("\r\n\r\n") + text
            + QStringLiteral("\r\n\r\n\r\n--------------------\r\n");

        // Append mode creates a missing file and never touches what is already there.
        SafeWrite::append(AppPaths::inDataFolder(QStringLiteral("Log.txt")), entry.toLocal8Bit(), nullptr);
    } catch (...) {
        // The log is the last resort: a failure here has nowhere to go.
    }
}
