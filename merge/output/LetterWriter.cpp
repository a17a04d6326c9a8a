#include "merge/output/LetterWriter.h"

#include "merge/output/ConversionPool.h"
#include "merge/output/LetterSink.h"
#include "merge/output/OutputFile.h"
#include "merge/output/PdfPages.h"
#include "platform/core/Logging.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/WrittenFile.h"
#include "platform/document/TextDocument.h"
#include "platform/office/OfficeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <future>
#include <malloc.h>
#include <optional>
#include <tuple>
#include <utility>

namespace {

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DescribedError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("errore sconosciuto");
    }
}

// Waits for every future, so no work is still running on files about to
// go, then rethrows the first failure.
void waitForAll(std::vector<std::future<QList<int>>> &work)
{
    std::exception_ptr first;
    for (std::future<QList<int>> &piece : work) {
        try {
            piece.get();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// Puts a file the office wrote in the work folder in its place: copied
// (the work folder may lie on another file system) to a temporary file
// beside the target, checked whole, renamed over the target. The office
// itself never writes beside the target, where an interruption would
// leave its temporary files.
void place(const QString &from, const QString &to)
{
    const QString what = QStringLiteral("Impossibile scrivere %1").arg(quoted(to));
    OutputFile out(to);
    QFile source(from);
    QFile copy(out.temporaryPath());
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DescribedError(what + QStringLiteral("."));
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1024 * 1024);
        if (chunk.isEmpty() || copy.write(chunk) != chunk.size())
            break;
    }
    copy.close();
    if (copy.error() != QFileDevice::NoError || copy.size() != source.size()) {
        // Qt words the system's reason in English.
        const bool full = QStorageInfo(QFileInfo(to).absolutePath()).bytesAvailable() < source.size();
        throw DescribedError(what + QStringLiteral(": ")
            + (full ? SafeWrite::reasonFor(ENOSPC) : copy.errorString()) + QLatin1Char('.'));
    }
    if (const QString problem = WrittenFile::problem(out.temporaryPath(), QFileInfo(to).suffix());
        !problem.isEmpty())
        throw DescribedError(what + QStringLiteral(": ") + problem + QLatin1Char('.'));
    out.commit();
    source.remove();
}

// The pages of each of `letters` letters in a PDF of `pageCount` pages,
// as [first, last] (1-based), from the page each letter starts on; nullopt
// unless every letter has a start of its own, in order, on a page there is.
std::optional<std::vector<std::pair<int, int>>> letterPages(
    const QList<int> &starts, qsizetype letters, qsizetype pageCount)
{
    if (starts.size() != letters || starts.isEmpty() || starts.first() != 1 || starts.last() > pageCount)
        return std::nullopt;
    std::vector<std::pair<int, int>> pages;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const int last = i + 1 < starts.size() ? starts.at(i + 1) - 1 : int(pageCount);
        if (last < starts.at(i))
            return std::nullopt;
        pages.emplace_back(starts.at(i), last);
    }
    return pages;
}

// Why a file an office or the PDF tool wrote in the work folder is not
// whole, as a failure for its letter.
void checkWhole(const QString &path, const QString &format)
{
    if (const QString problem = WrittenFile::problem(path, format); !problem.isEmpty())
        throw DescribedError(QStringLiteral("Impossibile scrivere la lettera: %1.").arg(problem));
}

} // namespace

LetterWriter::LetterWriter(
    Build build, ConversionPool::OfficeFactory makeOffice, int jobs, QString workFolder)
    : m_build(std::move(build))
    , m_makeOffice(std::move(makeOffice))
    , m_jobs(std::max(jobs, 1))
    , m_workFolder(std::move(workFolder))
{
}

LetterWriter::~LetterWriter() = default;

void LetterWriter::setStopRequested(std::function<bool()> stopRequested)
{
    m_stopRequested = std::move(stopRequested);
}

void LetterWriter::stopIfRequested()
{
    if (m_stopRequested && m_stopRequested())
        abandon();
}

void LetterWriter::abandon()
{
    if (m_pool)
        m_pool->dropQueued();
    throw Interrupted();
}

std::unique_ptr<TextDocument> LetterWriter::built(QList<Recipient> &letters, TextDocument::Letters held)
{
    std::unique_ptr<TextDocument> document = m_build(letters, held);
    if (!document)
        abandon();
    return document;
}

void LetterWriter::setShareSize(int least, int most)
{
    m_mostShare = std::max(most, 1);
    m_leastShare = std::clamp(least, 1, m_mostShare);
}

std::vector<LetterWriter::Share> LetterWriter::shares(qsizetype letters, int most) const
{
    most = std::clamp(most, m_leastShare, m_mostShare);
    const qsizetype count = std::max<qsizetype>(
        { 1, std::min<qsizetype>(m_jobs, letters / m_leastShare), (letters + most - 1) / most });
    std::vector<Share> result;
    qsizetype start = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype end = letters * (k + 1) / count;
        result.push_back({ start, end - start });
        start = end;
    }
    return result;
}

ConversionPool &LetterWriter::pool(qsizetype work)
{
    if (!m_pool)
        m_pool = std::make_unique<ConversionPool>(int(std::clamp<qsizetype>(work, 1, m_jobs)), m_makeOffice);
    return *m_pool;
}

QString LetterWriter::workFile(const QString &stem, const QString &extension)
{
    return QDir(m_workFolder)
        .filePath(QStringLiteral("%1-%2.%3").arg(stem).arg(++m_workFiles).arg(extension));
}

QString LetterWriter::saveWork(QList<Recipient> &letters, const QString &format)
{
    stopIfRequested();
    const QString path = workFile(QStringLiteral("lettere"), QStringLiteral("odt"));
    const std::unique_ptr<TextDocument> document = built(letters, TextDocument::Letters::InMemory);
    if (format != QLatin1String("pdf") && format != QLatin1String("odt"))
        document->keepLetterHeadersForWord();
    document->save(path);
    return path;
}

void LetterWriter::writeOne(QList<Recipient> letters, const QString &outPath)
{
    stopIfRequested();
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    if (suffix == QLatin1String("odt")) {
        // Saved and nothing else: tens of thousands of letters need not be
        // held in memory all at once.
        built(letters, TextDocument::Letters::WrittenOut)->save(outPath);
        return;
    }
    const std::vector<Share> parts = suffix == QLatin1String("pdf")
        ? shares(letters.size(), m_mostShare)
        : std::vector<Share> { { 0, letters.size() } };
    // Started before the letters are built: the offices come up meanwhile.
    ConversionPool &offices = pool(qsizetype(parts.size()));
    if (parts.size() == 1) {
        // Converted in the work folder: the office never writes beside the
        // target, where an interruption would leave its temporary files.
        const QString converted = workFile(QStringLiteral("lettere"), suffix);
        offices.convert(saveWork(letters, suffix), converted).get();
        place(converted, outPath);
        return;
    }
    // Each share goes to a free office while the next is being built.
    std::vector<std::future<QList<int>>> work;
    QStringList pdfs;
    try {
        for (const Share &part : parts) {
            pdfs.append(QDir(m_workFolder).filePath(QStringLiteral("parte-%1.pdf").arg(pdfs.size() + 1)));
            // Copied only now, and what the letters were filled with is not
            // kept: a long run would hold every client row until the join.
            QList<Recipient> share = letters.mid(part.first, part.count);
            work.push_back(offices.convert(saveWork(share, suffix), pdfs.last()));
        }
    } catch (...) {
        for (std::future<QList<int>> &piece : work)
            piece.wait();
        throw;
    }
    waitForAll(work);
    stopIfRequested();
    // The offices shut down while the parts are joined; a later call
    // starts others. What the letters were built with goes back to the
    // system first: the join needs the most memory of the run.
    const std::unique_ptr<ConversionPool> done = std::move(m_pool);
    done->close();
    letters = {};
    ::malloc_trim(0);
    PdfPages::join(pdfs, outPath);
}

// One writeEach() call, as its steps: each letter to a file of its own,
// handed to the sink as soon as it is whole.
class LetterWriter::EachLetter
{
public:
    EachLetter(LetterWriter &writer, const QList<Recipient> &letters, const QString &format, LetterSink &sink)
        : m_writer(writer)
        , m_filled(letters)
        , m_format(format)
        , m_sink(sink)
    {
    }

    // Every letter on its own: written directly, or given to an office.
    void writeAlone()
    {
        for (qsizetype i = 0; i < m_filled.size(); ++i)
            writeAlone(i);
    }

    // Many letters to a PDF, then cut into one file per letter at the pages
    // the office says each letter starts on. Without them (or when the
    // share fails) its letters go one by one.
    void writeInShares()
    {
        std::vector<Converted> shares = convertShares();
        for (Converted &share : shares) {
            m_writer.stopIfRequested();
            if (!cutIntoLetters(share, &share == &shares.back()))
                writeShareAlone(share);
        }
        m_closing.reset();
    }

    // Waits for the letters given to an office one by one.
    void finishAlone()
    {
        for (auto &[index, file, converted] : m_alone) {
            m_writer.stopIfRequested();
            try {
                converted.get();
                ready(index, file);
            } catch (...) {
                QFile::remove(file);
                failed(index, std::current_exception());
            }
        }
    }

private:
    // A share on its way through an office.
    struct Converted
    {
        qsizetype first;
        qsizetype count;
        QString pdf;
        std::future<QList<int>> done; // not valid when the share could not be built
    };

    void failed(qsizetype index, std::exception_ptr failure)
    {
        const QString reason = describe(failure);
        qCDebug(lcOutput) << "letter for client" << m_filled.at(index).clientId.text() << "failed:" << reason;
        m_sink.letterFailed(m_filled.at(index), reason);
    }

    // Offices and the PDF tool may cut a file short on a full disk and
    // still report success: only a whole file reaches the sink.
    void ready(qsizetype index, const QString &file)
    {
        try {
            checkWhole(file, m_format);
        } catch (...) {
            QFile::remove(file);
            failed(index, std::current_exception());
            return;
        }
        qCDebug(lcOutput) << "letter for client" << m_filled.at(index).clientId.text() << "ready:" << file;
        m_sink.letterReady(m_filled.at(index), file);
        QFile::remove(file);
    }

    // A letter alone: built, then written directly or handed to an office.
    void writeAlone(qsizetype index)
    {
        try {
            QList<Recipient> one { m_filled.at(index) };
            const QString file = m_writer.workFile(QStringLiteral("lettera"), m_format);
            if (m_format == QLatin1String("odt")) {
                m_writer.stopIfRequested();
                m_writer.built(one, TextDocument::Letters::InMemory)->save(file);
                m_filled[index] = one.first();
                ready(index, file);
            } else {
                const QString odt = m_writer.saveWork(one, m_format);
                m_filled[index] = one.first();
                m_alone.emplace_back(index, file, m_writer.pool(m_filled.size()).convert(odt, file));
            }
        } catch (const Interrupted &) {
            throw;
        } catch (...) {
            failed(index, std::current_exception());
        }
    }

    // Every share built and queued for the offices; one that cannot be
    // built is left without a conversion.
    std::vector<Converted> convertShares()
    {
        // Smaller shares than for one file: the letters of each are handed
        // on while the next converts, and the last one's are the run's tail.
        const std::vector<Share> parts = m_writer.shares(m_filled.size(), 100);
        ConversionPool &offices = m_writer.pool(qsizetype(parts.size()));
        std::vector<Converted> shares;
        for (const Share &part : parts) {
            Converted share { part.first, part.count,
                m_writer.workFile(QStringLiteral("parte"), QStringLiteral("pdf")), {} };
            try {
                QList<Recipient> built = m_filled.mid(part.first, part.count);
                share.done = offices.convert(m_writer.saveWork(built, m_format), share.pdf, built.size());
                for (qsizetype i = 0; i < built.size(); ++i)
                    m_filled[part.first + i] = built.at(i);
            } catch (const Interrupted &) {
                throw;
            } catch (...) {
                // Built again letter by letter, each failing on its own.
            }
            shares.push_back(std::move(share));
        }
        return shares;
    }

    // Cuts the share's PDF into its letters and hands each on; false when
    // its letters must go one by one instead.
    bool cutIntoLetters(Converted &share, bool last)
    {
        const auto removePdf = qScopeGuard([&] { QFile::remove(share.pdf); });
        try {
            if (!share.done.valid())
                return false;
            const QList<int> starts = share.done.get();
            // After the last conversion the offices shut down while its
            // pages are cut; a letter that still needs an office starts
            // another.
            if (last && m_alone.empty())
                closeOffices();
            const QTemporaryDir pages(QDir(m_writer.m_workFolder).filePath(QStringLiteral("pagine-XXXXXX")));
            if (!pages.isValid())
                throw DescribedError(QStringLiteral("Impossibile scrivere nella cartella di lavoro."));
            const QStringList files = PdfPages::splitIntoPages(share.pdf, pages.path());
            const auto ranges = letterPages(starts, share.count, files.size());
            if (!ranges)
                return false;
            for (qsizetype i = 0; i < share.count; ++i)
                handOn(share.first + i, files, ranges->at(size_t(i)));
            return true;
        } catch (const OfficeTimeout &) {
            // Twice too long, on two offices: one by one would only take
            // longer still.
            for (qsizetype i = share.first; i < share.first + share.count; ++i)
                failed(i, std::current_exception());
            return true;
        } catch (...) {
            return false;
        }
    }

    // The letter at `index`, pages [first, last] of `pages`, to the sink.
    void handOn(qsizetype index, const QStringList &pages, std::pair<int, int> range)
    {
        const auto [firstPage, lastPage] = range;
        try {
            QString letter = pages.at(firstPage - 1);
            if (lastPage > firstPage) {
                letter = m_writer.workFile(QStringLiteral("lettera"), QStringLiteral("pdf"));
                PdfPages::join(pages.mid(firstPage - 1, lastPage - firstPage + 1), letter);
            }
            ready(index, letter);
        } catch (...) {
            failed(index, std::current_exception());
        }
    }

    void writeShareAlone(const Converted &share)
    {
        // The offices let go of their profiles before new ones start.
        m_closing.reset();
        for (qsizetype i = share.first; i < share.first + share.count; ++i)
            writeAlone(i);
    }

    void closeOffices()
    {
        if (!m_writer.m_pool)
            return;
        m_closing = std::move(m_writer.m_pool);
        m_closing->close();
    }

    LetterWriter &m_writer;
    // Each letter as it was filled, for the sink.
    QList<Recipient> m_filled;
    const QString m_format;
    LetterSink &m_sink;
    // Letters given to an office one by one: index, file, conversion.
    std::vector<std::tuple<qsizetype, QString, std::future<QList<int>>>> m_alone;
    // Offices shutting down while the last share is cut.
    std::unique_ptr<ConversionPool> m_closing;
};

void LetterWriter::writeEach(const QList<Recipient> &letters, const QString &format, LetterSink &sink)
{
    EachLetter run(*this, letters, format, sink);
    if (format == QLatin1String("pdf"))
        run.writeInShares();
    else
        run.writeAlone();
    run.finishAlone();
    stopIfRequested();
}
