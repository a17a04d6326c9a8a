/*
 * Puts the public operations on top of TextDocumentData, which does the work on the content.
 * Ranges given to copy, paste and page breaks are first turned into block indexes by boundary(),
 * and pasted ranges are returned as block index with offset 0. Searching and replacing hand
 * positions on unconverted, since they may lie inside a block.
 */
#include "platform/document/TextDocument.h"

#include "platform/document/DocumentError.h"
#include "platform/document/FragmentData.h"
#include "platform/document/TextDocumentData.h"

#include <QFileInfo>

TextDocument::TextDocument(std::unique_ptr<TextDocumentData> data)
    : m_data(std::move(data))
{
}

// Defined here because the unique_ptr needs the complete TextDocumentData to delete it, and the
// header only declares that class.
TextDocument::~TextDocument() = default;

std::unique_ptr<TextDocument> TextDocument::createEmpty(Letters letters)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TextDocument>(
        new TextDocument(TextDocumentData::createEmpty(letters == Letters::WrittenOut)));
}

std::unique_ptr<TextDocument> TextDocument::open(const QString &odtPath, const QString &pictureFolder)
{
    return std::unique_ptr<TextDocument>(new TextDocument(TextDocumentData::read(
        odtPath, pictureFolder.isEmpty() ? QFileInfo(odtPath).absolutePath() : pictureFolder)));
}

TextRange TextDocument::range() const
{
    // The end is one past the last block: three blocks give { 0, 0 } to { 3, 0 }.
    return TextRange({ 0, 0 }, { m_data->blockCount(), 0 });
}

Fragment TextDocument::copy(const TextRange &range) const
{
    const int first = m_data->boundary(range.start());
    const int end = m_data->boundary(range.end());
    // A range whose end comes before its start, say blocks 5 and 2, becomes copyBlocks(5, 5), an
    // empty stretch.
    return Fragment(m_data->copyBlocks(first, std::max(first, end)));
}

TextRange TextDocument::paste(const TextRange &at, const Fragment &fragment)
{
    const int first = m_data->boundary(at.start());
    // A range that is not collapsed passes if both ends give the same boundary. The check comes
    // before the one for an empty fragment, so a bad position throws even when there is nothing to
    // paste.
    if (!at.isCollapsed() && m_data->boundary(at.end()) != first)
        throw DocumentError(QStringLiteral("Posizione non valida nel documento."));
    if (fragment.isEmpty())
        return TextRange({ first, 0 }, { first, 0 });
    const int end = m_data->pasteBlocks(first, *fragment.data());
    return TextRange({ first, 0 }, { end, 0 });
}

TextRange TextDocument::pasteLetter(const TextRange &at, const Fragment &fragment, LetterStart start)
{
    int first = m_data->boundary(at.start());
    if (!at.isCollapsed() && m_data->boundary(at.end()) != first)
        throw DocumentError(QStringLiteral("Posizione non valida nel documento."));
    if (fragment.isEmpty())
        return TextRange({ first, 0 }, { first, 0 });
    // The index may differ after this call, so both the paste and the returned range must use the
    // new one.
    first = m_data->writeOutBefore(first);
    const int end = m_data->pasteLetter(first, *fragment.data(), start == LetterStart::FrontPage);
    return TextRange({ first, 0 }, { end, 0 });
}

void TextDocument::insertPageBreak(const TextRange &at)
{
    // Takes the range's end, so the result of a paste can be passed as it is to break after the
    // pasted blocks.
    m_data->insertPageBreak(m_data->boundary(at.end()));
}

bool TextDocument::contains(const TextRange &within, const QString &text) const
{
    return m_data->find(within, within.start(), text).has_value();
}

std::optional<TextRange> TextDocument::find(
    const TextRange &within, const TextPosition &from, const QString &text) const
{
    return m_data->find(within, from, text);
}

std::optional<TextRange> TextDocument::replaceNext(
    const TextRange &within, const TextPosition &from, const QString &text, const QString &value)
{
    const std::optional<TextRange> found = m_data->find(within, from, text);
    if (!found)
        return std::nullopt;
    // To go on replacing, search from the end of the returned range: from its start, a value that
    // contains the text would be found again.
    return m_data->replace(*found, value);
}

void TextDocument::keepLetterHeadersForWord()
{
    m_data->keepLetterHeadersForWord();
}

void TextDocument::save(const QString &odtPath) const
{
    // Being const does not keep the data unchanged here, as constness stops at the unique_ptr and
    // does not reach what it points to.
    m_data->save(odtPath);
}

QStringList TextDocument::paragraphTexts() const
{
    return m_data->paragraphTexts();
}
