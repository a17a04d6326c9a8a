#pragma once

#include "archive/core/Recipient.h"

#include <QList>
#include <QString>
#include <QStringList>

// The clients the merge tests write letters to, as a small SQLite archive.
namespace MergeArchive {

// Every field filled; one equipment row (autoid 1), maintenance 15/03/2027.
inline const QString fullClient = QStringLiteral("1");
// Three equipment rows, autoid 1, 2, 3 ("Modello 1"...).
inline const QString threeRows = QStringLiteral("2");
// One equipment row numbered 7 ("Pompa Sette").
inline const QString rowSeven = QStringLiteral("3");
// No equipment.
inline const QString noRows = QStringLiteral("4");
// Note "scrivere a //EMail\\", e-mail "gialli@example.it".
inline const QString noteWithEmailMarker = QStringLiteral("5");
// Note "vedi //NoteCliente\\ sopra".
inline const QString noteWithOwnMarker = QStringLiteral("6");
// One row each, maintenance 31/12/1900 and 01/01/1901 10:30.
inline const QString maintenance1900 = QStringLiteral("7");
inline const QString maintenance1901 = QStringLiteral("8");
// Name "Viola //ID\\ //Citta\\", town "Parma".
inline const QString nameWithMarkers = QStringLiteral("9");
// Not in the archive.
inline const QString missing = QStringLiteral("404");

// A letter to each client, in order, none chosen in advance.
inline QList<Recipient> letters(const QStringList &clientIds)
{
    QList<Recipient> result;
    for (const QString &id : clientIds)
        result.append({ ClientId(id) });
    return result;
}

// Writes the archive; false with a message on failure.
bool create(const QString &path, QString *error = nullptr);
// The same clients with no `auto` table: any equipment read fails.
bool createWithoutEquipment(const QString &path);

} // namespace MergeArchive
