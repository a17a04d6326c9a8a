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
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <future>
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
        throw DescribedError(
            QStringLiteral("Impossibile scrivere la lettera: %1.").arg(problem));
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
    if (!m_stopRequested || !m_stopRequested())
        return;
    if (m_pool)
        m_pool->dropQueued();
    throw Interrupted();
}

void LetterWriter::setShareSize(int least, int most)
{
    m_mostShare = std::max(most, 1);
    m_leastShare = std::clamp(least, 1, m_mostShare);
}

QList<QList<Recipient>> LetterWriter::shares(const QList<Recipient> &letters) const
{
    const qsizetype n = letters.size();
    const qsizetype count = std::max<qsizetype>(
        { 1, std::min<qsizetype>(m_jobs, n / m_leastShare), (n + m_mostShare - 1) / m_mostShare });
    QList<QList<Recipient>> result;
    qsizetype start = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype end = n * (k + 1) / count;
        result.append(letters.mid(start, end - start));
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

QString LetterWriter::saveWork(QList<Recipient> &letters)
{
    stopIfRequested();
    const QString path = workFile(QStringLiteral("lettere"), QStringLiteral("odt"));
    m_build(letters)->save(path);
    return path;
}

void LetterWriter::writeOne(const QList<Recipient> &letters, const QString &outPath)
{
    stopIfRequested();
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    QList<Recipient> all = letters;
    if (suffix == QLatin1String("odt")) {
        m_build(all)->save(outPath);
        return;
    }
    QList<QList<Recipient>> parts
        = suffix == QLatin1String("pdf") ? shares(letters) : QList<QList<Recipient>> { letters };
    // Started before the letters are built: the offices come up meanwhile.
    ConversionPool &offices = pool(parts.size());
    if (parts.size() == 1) {
        // Converted in the work folder: the office never writes beside the
        // target, where an interruption would leave its temporary files.
        const QString converted = workFile(QStringLiteral("lettere"), suffix);
        offices.convert(saveWork(all), converted).get();
        place(converted, outPath);
        return;
    }
    // Each share goes to a free office while the next is being built.
    std::vector<std::future<QList<int>>> work;
    QStringList pdfs;
    try {
        for (QList<Recipient> &part : parts) {
            pdfs.append(QDir(m_workFolder).filePath(QStringLiteral("parte-%1.pdf").arg(pdfs.size() + 1)));
            // What the letters were filled with is not kept: a long run
            // would hold every client row until the join.
            QList<Recipient> letters = std::exchange(part, {});
            work.push_back(offices.convert(saveWork(letters), pdfs.last()));
        }
    } catch (...) {
        for (std::future<QList<int>> &piece : work)
            piece.wait();
        throw;
    }
    waitForAll(work);
    stopIfRequested();
    // The offices shut down while the parts are joined; a later call
    // starts others.
    const std::unique_ptr<ConversionPool> done = std::move(m_pool);
    done->close();
    PdfPages::join(pdfs, outPath);
}

void LetterWriter::writeEach(const QList<Recipient> &letters, const QString &format, LetterSink &sink)
{
    // Each letter as it was filled, for the sink.
    QList<Recipient> filled = letters;
    const auto failed = [&](qsizetype index, std::exception_ptr failure) {
        const QString reason = describe(failure);
        qCDebug(lcOutput) << "letter for client" << filled.at(index).clientId.text() << "failed:" << reason;
        sink.letterFailed(filled.at(index), reason);
    };
    // Offices and the PDF tool may cut a file short on a full disk and
    // still report success: only a whole file reaches the sink.
    const auto ready = [&](qsizetype index, const QString &file) {
        try {
            checkWhole(file, format);
        } catch (...) {
            QFile::remove(file);
            failed(index, std::current_exception());
            return;
        }
        qCDebug(lcOutput) << "letter for client" << filled.at(index).clientId.text() << "ready:" << file;
        sink.letterReady(filled.at(index), file);
        QFile::remove(file);
    };

    // A letter alone: built, then written directly or handed to an office.
    std::vector<std::tuple<qsizetype, QString, std::future<QList<int>>>> single;
    const auto writeAlone = [&](qsizetype index) {
        try {
            QList<Recipient> one { filled.at(index) };
            const QString file = workFile(QStringLiteral("lettera"), format);
            if (format == QLatin1String("odt")) {
                stopIfRequested();
                m_build(one)->save(file);
                filled[index] = one.first();
                ready(index, file);
            } else {
                const QString odt = saveWork(one);
                filled[index] = one.first();
                single.emplace_back(index, file, pool(letters.size()).convert(odt, file));
            }
        } catch (const Interrupted &) {
            throw;
        } catch (...) {
            failed(index, std::current_exception());
        }
    };

    if (format != QLatin1String("pdf")) {
        for (qsizetype i = 0; i < letters.size(); ++i)
            writeAlone(i);
    } else {
        // Many letters to a PDF, then cut into one file per letter at the
        // pages the office says each letter starts on. Without them (or
        // when the share fails) its letters go one by one.
        const QList<QList<Recipient>> parts = shares(letters);
        ConversionPool &offices = pool(parts.size());
        struct Share
        {
            qsizetype first;
            qsizetype count;
            QString pdf;
            std::future<QList<int>> done;
        };
        std::vector<Share> pending;
        qsizetype first = 0;
        for (const QList<Recipient> &part : parts) {
            Share share { first, part.size(), workFile(QStringLiteral("parte"), QStringLiteral("pdf")), {} };
            try {
                QList<Recipient> built = part;
                share.done = offices.convert(saveWork(built), share.pdf, built.size());
                for (qsizetype i = 0; i < built.size(); ++i)
                    filled[first + i] = built.at(i);
            } catch (const Interrupted &) {
                throw;
            } catch (...) {
                // Built again letter by letter below, each failing on its own.
            }
            pending.push_back(std::move(share));
            first += part.size();
        }
        std::unique_ptr<ConversionPool> done;
        for (Share &share : pending) {
            stopIfRequested();
            bool cut = false;
            try {
                if (share.done.valid()) {
                    const QList<int> starts = share.done.get();
                    // After the last conversion the offices shut down while
                    // its pages are cut; a letter that still needs an office
                    // starts another.
                    if (&share == &pending.back() && single.empty() && m_pool) {
                        done = std::move(m_pool);
                        done->close();
                    }
                    const QTemporaryDir pages(QDir(m_workFolder).filePath(QStringLiteral("pagine-XXXXXX")));
                    if (!pages.isValid())
                        throw DescribedError(
                            QStringLiteral("Impossibile scrivere nella cartella di lavoro."));
                    const QStringList files = PdfPages::splitIntoPages(share.pdf, pages.path());
                    if (const auto ranges = letterPages(starts, share.count, files.size())) {
                        for (qsizetype i = 0; i < share.count; ++i) {
                            const auto [firstPage, lastPage] = ranges->at(size_t(i));
                            try {
                                QString letter = files.at(firstPage - 1);
                                if (lastPage > firstPage) {
                                    letter = workFile(QStringLiteral("lettera"), QStringLiteral("pdf"));
                                    PdfPages::join(files.mid(firstPage - 1, lastPage - firstPage + 1), letter);
                                }
                                ready(share.first + i, letter);
                            } catch (...) {
                                failed(share.first + i, std::current_exception());
                            }
                        }
                        cut = true;
                    }
                }
            } catch (const OfficeTimeout &) {
                // Twice too long, on two offices: one by one would only
                // take longer still.
                for (qsizetype i = share.first; i < share.first + share.count; ++i)
                    failed(i, std::current_exception());
                cut = true;
            } catch (...) {
                // Falls back to the letters one by one.
            }
            QFile::remove(share.pdf);
            if (!cut) {
                // The offices let go of their profiles before new ones start.
                done.reset();
                for (qsizetype i = share.first; i < share.first + share.count; ++i)
                    writeAlone(i);
            }
        }
    }

    for (auto &[index, file, converted] : single) {
        stopIfRequested();
        try {
            converted.get();
            ready(index, file);
        } catch (...) {
            QFile::remove(file);
            failed(index, std::current_exception());
        }
    }
    stopIfRequested();
}
