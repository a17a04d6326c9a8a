#pragma once

#include "archive/core/ClientId.h"

#include <QString>

// What makes a letter the letter it is, for as long as it matters whether it
// went out: the client it is for and the equipment row it was chosen for in
// advance (a maintenance reminder), or none. Nothing of the archive's data
// is part of it, so a client whose address or equipment changed after the
// letter went out still has the same letter.
struct LetterKey
{
    ClientId client;
    qint64 equipment = 0; // the row's autoid; 0: a letter for the client alone

    // "42", or "42/7" for the row 7: the number, so "0042" and "42" are one key.
    QString text() const
    {
        const QString number = client.isValid() ? QString::number(client.number()) : client.text();
        return equipment == 0 ? number : number + QLatin1Char('/') + QString::number(equipment);
    }

    bool operator==(const LetterKey &other) const
    {
        return client == other.client && equipment == other.equipment;
    }
};

inline size_t qHash(const LetterKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.client, key.equipment);
}
