/*
 * Derives every random choice from the seed, so a copy can be rebuilt from its number alone. The
 * kind is the seed modulo 3, and a generator started with the same seed picks the places to
 * damage.
 */
#include "tests/archive/ArchiveDamage.h"

#include <QRandomGenerator>

namespace ArchiveDamage {

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::BitFlips:
        return QStringLiteral("bit flips");
    case Kind::Truncation:
        return QStringLiteral("truncation");
    case Kind::ZeroedPage:
        return QStringLiteral("zeroed page");
    }
    return {};
}

QByteArray damaged(const QByteArray &original, quint32 seed, Kind *kind)
{
    QRandomGenerator random(seed);
    QByteArray copy = original;
    const auto chosen = Kind(seed % 3);
    // Reported even for empty input, which is then returned unchanged because it has no position
    // to draw.
    if (kind)
        *kind = chosen;
    if (copy.isEmpty())
        return copy;

    constexpr int pageSize = 4096;
    switch (chosen) {
    case Kind::BitFlips: {
        const int flips = 1 + int(random.bounded(16));
        for (int i = 0; i < flips; ++i) {
            const qsizetype at = qsizetype(random.bounded(quint32(copy.size())));
            copy[at] = char(copy.at(at) ^ (1 << random.bounded(8)));
        }
        break;
    }
    case Kind::Truncation:
        // The bound is exclusive, so at least one byte is lost and the copy may end up empty.
        copy.truncate(qsizetype(random.bounded(quint32(copy.size()))));
        break;
    case Kind::ZeroedPage: {
        // Rounded up to count a partial last page: 10,000 bytes make 3 pages, the last with 1,808
        // bytes to zero.
        const auto pages = quint32((copy.size() + pageSize - 1) / pageSize);
        const qsizetype start = qsizetype(random.bounded(pages)) * pageSize;
        copy.replace(start, std::min<qsizetype>(pageSize, copy.size() - start),
            QByteArray(std::min<qsizetype>(pageSize, copy.size() - start), '\0'));
        break;
    }
    }
    return copy;
}

} // namespace ArchiveDamage
