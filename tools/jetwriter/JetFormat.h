#pragma once

#include <QtGlobal>

// Constants of the Jet 4 file format (Access 2000), as documented in the
// mdbtools HACKING notes and by Jackcess.
namespace jet::format {

constexpr int PageSize = 4096;

// Page types, the first byte of every page.
constexpr quint8 PageHeader = 0x00;
constexpr quint8 PageData = 0x01;
constexpr quint8 PageTableDefinition = 0x02;
constexpr quint8 PageUsageBitmap = 0x05;

// Data pages: type, 0x01, free space, owner (table definition page or "LVAL"),
// 4 unknown bytes, row count, then one 2-byte row offset per row.
constexpr int DataRowCountOffset = 12;
constexpr int DataHeaderSize = 14;
// Row numbers are one byte in a page/row pointer.
constexpr int MaxRowsPerPage = 255;
// The largest row Access itself writes on a 4 KiB page.
constexpr int MaxRowSize = 4060;

// Column type codes.
constexpr quint8 TypeBoolean = 0x01;
constexpr quint8 TypeInteger = 0x03;
constexpr quint8 TypeLong = 0x04;
constexpr quint8 TypeDouble = 0x07;
constexpr quint8 TypeDateTime = 0x08;
constexpr quint8 TypeBinary = 0x09;
constexpr quint8 TypeText = 0x0a;
constexpr quint8 TypeOle = 0x0b;
constexpr quint8 TypeMemo = 0x0c;

// Long values (memo, OLE): a 12-byte header in the row, the data inline, in
// one row of an LVAL page, or in a chain of LVAL page rows.
constexpr int LongValueHeaderSize = 12;
constexpr quint32 LongValueInline = 0x80000000u;
constexpr quint32 LongValueSinglePage = 0x40000000u;
constexpr quint32 LongValueMaxLength = 0x00ffffffu;
constexpr int MaxInlineLongValue = 64;
constexpr int MaxSinglePageLongValue = MaxRowSize;
// Data bytes per link of a chain; each link also carries the 4-byte pointer to the next one.
constexpr int LongValueChainChunk = MaxRowSize - 4;
// Unicode compression is only allowed for long values up to this many characters.
constexpr int MaxCompressedLongValueChars = 1024;

// Usage maps are 69-byte rows: a type byte, then either a start page and a
// 64-byte bitmap (type 0) or 17 pointers to bitmap pages (type 1).
constexpr int UsageMapRowSize = 69;
constexpr int InlineMapPages = 64 * 8;
constexpr int ReferenceMapPointers = 17;
constexpr int PagesPerBitmapPage = (PageSize - 4) * 8;

constexpr int MaxTextLength = 255;
constexpr int MaxNameLength = 64;
constexpr int MaxColumns = 255;

// Pointers to a row: page number in the upper three bytes, row number in the lowest.
constexpr quint32 pageRow(quint32 page, int row)
{
    return (page << 8) | quint32(row);
}

} // namespace jet::format
