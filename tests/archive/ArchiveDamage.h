#pragma once

#include <QByteArray>
#include <QString>

// Damaged copies of an archive file, the same for the same seed: the
// kinds of damage a disk, a copy or a crash leaves behind.
namespace ArchiveDamage {

enum class Kind
{
    BitFlips,
    Truncation,
    ZeroedPage
};

QString kindName(Kind kind);

// `original` with a few flipped bits, cut short, or with one 4 KiB page zeroed.
QByteArray damaged(const QByteArray &original, quint32 seed, Kind *kind = nullptr);

} // namespace ArchiveDamage
