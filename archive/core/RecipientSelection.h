#pragma once

#include "archive/core/Recipient.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ArchiveDatabase;
class QIODevice;

// Both days included; a time of day on the last day still falls inside.
struct DateSpan
{
    QDate from;
    QDate to;
};

// Many recipients at once, besides those named one by one.
struct SelectionCriteria
{
    // The same narrowing as the client search dialog: all records, clients
    // (Fornitore "NO") or suppliers ("SI"), letter case ignored; with both
    // or neither of the two kinds, every record. A name prefix narrows
    // further. Nothing is selected this way unless one of the four is set.
    bool all = false;
    bool clienti = false;
    bool fornitori = false;
    QString prefix;

    // One letter per equipment row whose next maintenance falls in the span.
    std::optional<DateSpan> maintenanceDue;

    bool selectsByName() const { return all || clienti || fornitori || !prefix.isEmpty(); }
};

// Recipients chosen from the archive. Values reach the database only as
// query parameters. Queries throw DatabaseError, also for a client row
// whose identifier is not a number (a SQLite archive may hold one): two such
// rows would read as one client.
namespace RecipientSelection {

// The records the name criteria select, ordered by name as the search
// dialog orders them.
[[nodiscard]] QList<Recipient> byName(const ArchiveDatabase &archive, const SelectionCriteria &criteria);

// One recipient per equipment row due in `span`, ordered by day, then
// name. A date in 1900 or earlier means "no date" in this archive (a letter
// would show it empty), so such rows are never due.
[[nodiscard]] QList<Recipient> maintenanceDue(const ArchiveDatabase &archive, const DateSpan &span);

// The given identifiers with their names, in the given order; an identifier
// the archive lacks keeps an empty name and, with `missing`, is listed there
// (a client with no name is no missing client).
[[nodiscard]] QList<Recipient> byIds(
    const ArchiveDatabase &archive, const QList<ClientId> &clientIds, QList<ClientId> *missing = nullptr);

// What appendNew did with the letters given.
struct Appended
{
    int added = 0; // appended at the end
    int alreadyListed = 0; // skipped: the letter is there already
    QList<Recipient> replaced; // reminders that took the place of their client's plain letter
};

// Appends `more` to `letters` by the one rule of a choice, the window's and
// the batch's: one letter per client and piece of equipment, a letter
// already listed is skipped, and a client listed without a piece who is
// also given a reminder for a piece gets the reminder letter(s) in place of
// the plain one (the first reminder takes its place in the list; a plain
// letter given for a client with reminders is already listed).
Appended appendNew(QList<Recipient> &letters, const QList<Recipient> &more);

// A day as YYYY-MM-DD or DD/MM/YYYY; nullopt when it is neither.
[[nodiscard]] std::optional<QDate> parseDay(const QString &text);

// Client identifiers one a line. Blank lines and blanks around an
// identifier are ignored, repeats skipped. On a line that is not an
// identifier returns nullopt with an Italian line in `error` naming
// `sourceName` and the line number.
[[nodiscard]] std::optional<QList<ClientId>> readIdentifiers(
    QIODevice &device, const QString &sourceName, QString &error);

} // namespace RecipientSelection
