#pragma once

#include "archive/core/Recipient.h"
#include "merge/output/ConversionPool.h"
#include "platform/document/TextDocument.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class LetterSink;

// Writes the letters of a run: all in one document, or one file each, told
// to a LetterSink as each is finished.
// ODF output is written directly; PDF and DOCX through the offices of a
// pool, many letters to a conversion (an office takes far longer to open a
// document than to lay out one more page), each share converted by the
// next free office.
class LetterWriter
{
public:
    // Builds one document holding the given letters, a page break between
    // them, and leaves each letter holding what it was filled with; `held`
    // says where the document keeps its letters (WrittenOut when it is only
    // saved as an .odt); nullptr when the run was asked to stop meanwhile,
    // which the writer takes as setStopRequested's answer. Called on the
    // writer's thread only.
    using Build
        = std::function<std::unique_ptr<TextDocument>(QList<Recipient> &letters, TextDocument::Letters held)>;

    // Up to `jobs` offices are started, only when a format needs them and
    // no more than there are shares to convert. `workFolder` takes the
    // intermediate files and must outlive the writer.
    LetterWriter(Build build, ConversionPool::OfficeFactory makeOffice, int jobs, QString workFolder);
    ~LetterWriter();

    // Thrown when the writer was asked to stop. What it wrote so far stays;
    // its intermediate files go with the work folder.
    class Interrupted : public std::exception
    {
    public:
        const char *what() const noexcept override { return "interrupted"; }
    };

    // Asked before every share and letter; once it answers true the writer
    // abandons the conversions not yet begun and throws Interrupted.
    void setStopRequested(std::function<bool()> stopRequested);

    // Letters given to one conversion: at most `most` (bounds what an
    // office holds), and no share under `least` unless there are fewer
    // letters (an office start costs as much as hundreds of pages).
    void setShareSize(int least, int most);
    // The most offices it starts.
    int jobs() const { return m_jobs; }

    // All letters in `outPath` (.odt, .docx or .pdf). A PDF converted in
    // shares is joined keeping page order and the document information of
    // the first share. What an office or the PDF tool wrote is checked whole
    // before it replaces `outPath` (both may cut a file short on a full disk
    // and report success). Throws DescribedError; nothing is left at
    // `outPath` then. The letters are let go before the shares are joined:
    // a caller that moves them in frees their client rows for the join.
    void writeOne(QList<Recipient> letters, const QString &outPath);

    // One file per letter, in the format `format` (odt, docx or pdf), each
    // handed to `sink` as soon as it is written and checked whole, in the
    // work folder; it is removed once the sink returns. A PDF converted in
    // shares is cut at the page the office says each letter starts on. A
    // letter that fails does not stop the others: the sink is told why. A
    // conversion that outlasts its time limit twice fails its letters.
    // Throws Interrupted only.
    void writeEach(const QList<Recipient> &letters, const QString &format, LetterSink &sink);

private:
    class EachLetter;
    // Letters [first, first + count) of a run, given to one conversion.
    struct Share
    {
        qsizetype first;
        qsizetype count;
    };

    // Shares of at most `most` letters, within the limits set.
    std::vector<Share> shares(qsizetype letters, int most) const;
    ConversionPool &pool(qsizetype work);
    // Builds and saves the letters for conversion to `format` (an extension).
    QString saveWork(QList<Recipient> &letters, const QString &format);
    // The built document; throws Interrupted where the build stopped.
    std::unique_ptr<TextDocument> built(QList<Recipient> &letters, TextDocument::Letters held);
    QString workFile(const QString &stem, const QString &extension);
    void stopIfRequested();
    // Drops the conversions not yet begun and throws Interrupted.
    [[noreturn]] void abandon();

    Build m_build;
    ConversionPool::OfficeFactory m_makeOffice;
    int m_jobs;
    QString m_workFolder;
    std::function<bool()> m_stopRequested;
    std::unique_ptr<ConversionPool> m_pool;
    int m_leastShare = 50;
    int m_mostShare = 250;
    int m_workFiles = 0;
};
