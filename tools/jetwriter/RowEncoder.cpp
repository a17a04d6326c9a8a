/*
 * Encodes a list of values as one row: column count, fixed area, variable data, offset trailer and
 * null mask. The encode method checks each value against its column and either writes it at its
 * fixed offset or appends what variableBytes returns. Memo text passes through a LongValueWriter
 * kept for each long value column, which may add pages to the PageFile while the row is still
 * being built. A row that fails later therefore leaves those pages behind.
 */
#include "tools/jetwriter/RowEncoder.h"

#include "tools/jetwriter/JetFormat.h"
#include "tools/jetwriter/JetValues.h"

#include <QtEndian>
#include <limits>
#include <stdexcept>

namespace jet {

using namespace format;

namespace {

// Being noreturn lets callers use it as the end of a path that has no value to return.
[[noreturn]] void fail(const ColumnLayout &column, const QString &problem)
{
    throw std::runtime_error(QStringLiteral("Colonna %1: %2").arg(column.name, problem).toStdString());
}

// Bool is left out, so true is rejected for a numeric column instead of becoming 1.
bool isIntegral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

qint64 integerValue(const ColumnLayout &column, const QVariant &value, qint64 min, qint64 max)
{
    if (!isIntegral(value))
        fail(column, QStringLiteral("atteso un numero intero, trovato %1").arg(value.typeName()));
    // Large unsigned values are checked before the signed conversion, where 2^64 - 1 would turn
    // into -1 and pass the range test.
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(max))
        fail(column, QStringLiteral("numero fuori intervallo: %1").arg(value.toULongLong()));
    const qint64 number = value.toLongLong();
    if (number < min || number > max)
        fail(column, QStringLiteral("numero fuori intervallo: %1").arg(number));
    return number;
}

QString textValue(const ColumnLayout &column, const QVariant &value)
{
    // The type must match exactly, because QVariant would otherwise convert numbers and dates to
    // text silently.
    if (value.typeId() != QMetaType::QString)
        fail(column, QStringLiteral("atteso un testo, trovato %1").arg(value.typeName()));
    return value.toString();
}

// Bits count from the lowest one of the first byte: column 10 is bit 2 of byte 1.
void setBit(QByteArray &mask, int bit)
{
    mask[bit / 8] = char(uchar(mask[bit / 8]) | (1u << (bit % 8)));
}

} // namespace

RowEncoder::RowEncoder(const TableDefinition &definition, PageFile &file)
    : m_definition(definition)
{
    // Columns without long values get a null entry, which keeps the list indexable by column
    // number.
    for (const ColumnLayout &column : definition.columns())
        m_longValues.push_back(column.isLongValue() ? std::make_unique<LongValueWriter>(file) : nullptr);
}

QList<quint32> RowEncoder::longValuePages(int columnNumber) const
{
    const auto &writer = m_longValues.at(columnNumber);
    return writer ? writer->pages() : QList<quint32>();
}

QByteArray RowEncoder::encode(const QVariantList &values)
{
    const QList<ColumnLayout> &columns = m_definition.columns();
    if (values.size() != columns.size())
        throw std::runtime_error(QStringLiteral("La riga ha %1 valori, la tabella %2 ha %3 colonne")
                                     .arg(values.size())
                                     .arg(m_definition.name())
                                     .arg(columns.size())
                                     .toStdString());

    const qsizetype columnCount = columns.size();
    // The fixed area is reserved in full and zeroed, so a null fixed column still takes up its
    // space and later columns keep their offsets.
    QByteArray row(2 + m_definition.fixedAreaSize(), '\0');
    row.reserve(512);
    qToLittleEndian<quint16>(quint16(columnCount), row.data());
    // One bit per column, rounded up to whole bytes: 9 columns need 2.
    QByteArray nullMask((columnCount + 7) / 8, '\0');
    QList<quint16> varOffsets;

    for (const ColumnLayout &column : columns) {
        const QVariant &value = values.at(column.number);
        const bool present = !value.isNull();
        if (column.type == TypeBoolean) {
            if (present && value.typeId() != QMetaType::Bool)
                fail(column, QStringLiteral("atteso un valore vero/falso, trovato %1").arg(value.typeName()));
            // Jet has no NULL Boolean: the bit is the value.
            if (present && value.toBool())
                setBit(nullMask, column.number);
            continue;
        }
        // Recorded for null values too. A null and an empty text both have zero length here, and
        // only the mask bit tells them apart.
        if (!column.fixed)
            varOffsets.append(quint16(row.size()));
        if (!present)
            continue;
        // A set bit means the value is present.
        setBit(nullMask, column.number);

        // Computed again for each column, since appending variable data may move the row's buffer.
        char *fixed = row.data() + 2 + column.fixedOffset;
        switch (column.type) {
        case TypeInteger:
            qToLittleEndian<qint16>(qint16(integerValue(column, value, std::numeric_limits<qint16>::min(),
                                        std::numeric_limits<qint16>::max())),
                fixed);
            break;
        case TypeLong:
            qToLittleEndian<qint32>(qint32(integerValue(column, value, std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max())),
                fixed);
            break;
        case TypeDouble: {
            if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float
                && !isIntegral(value))
                fail(column, QStringLiteral("atteso un numero, trovato %1").arg(value.typeName()));
            qToLittleEndian<double>(value.toDouble(), fixed);
            break;
        }
        case TypeDateTime: {
            if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
                fail(
                    column, QStringLiteral("attesa una data e ora valida, trovato %1").arg(value.typeName()));
            qToLittleEndian<double>(values::toJetDate(value.toDateTime()), fixed);
            break;
        }
        default:
            // Reached by variable columns; a type that variableBytes does not know ends in an
            // exception.
            row += variableBytes(column, value);
            break;
        }
    }

    // Trailer: end of data, offsets from the last variable column back to the
    // first, their count. Tables without variable columns have none of it.
    if (m_definition.varColumnCount() > 0) {
        // With a 4-byte fixed area, a 5-byte text and then a null text, the offsets are 6 and 11
        // and the data ends at 11, so the trailer holds 11, 11, 6, 2.
        QList<quint16> trailer { quint16(row.size()) };
        for (auto offset = varOffsets.crbegin(); offset != varOffsets.crend(); ++offset)
            trailer.append(*offset);
        trailer.append(quint16(varOffsets.size()));
        for (quint16 word : trailer) {
            row.append(char(word & 0xff));
            row.append(char(word >> 8));
        }
    }
    row += nullMask;

    // Checked last, when the trailer and mask are counted in. Offsets of a row beyond 65535 bytes
    // have wrapped by now, but such a row is rejected here.
    if (row.size() > MaxRowSize)
        throw std::runtime_error(QStringLiteral("Riga troppo grande per la tabella %1: %2 byte (massimo %3)")
                                     .arg(m_definition.name())
                                     .arg(row.size())
                                     .arg(MaxRowSize)
                                     .toStdString());
    return row;
}

QByteArray RowEncoder::variableBytes(const ColumnLayout &column, const QVariant &value)
{
    switch (column.type) {
    case TypeText: {
        const QString text = textValue(column, value);
        // The column length is in bytes at two per UTF-16 unit, even if compression would shrink
        // the text. A length of 100 allows 50 units, and a character outside the basic plane uses
        // two.
        if (text.size() * 2 > column.length)
            fail(column,
                QStringLiteral("testo di %1 caratteri, al massimo %2")
                    .arg(text.size())
                    .arg(column.length / 2));
        return values::encodeText(text, true);
    }
    case TypeMemo: {
        const QString text = textValue(column, value);
        // What goes into the row is the 12-byte header, followed by the text itself only when its
        // encoded form is at most 64 bytes.
        return m_longValues.at(column.number)
            ->store(values::encodeText(text, text.size() <= MaxCompressedLongValueChars));
    }
    default:
        fail(column, QStringLiteral("valori non supportati per questo tipo di colonna"));
    }
}

} // namespace jet
