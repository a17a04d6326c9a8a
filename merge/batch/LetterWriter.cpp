#include "merge/batch/LetterWriter.h"

#include "merge/batch/ConversionPool.h"
#include "merge/batch/OutputFile.h"
#include "merge/batch/PdfPages.h"
#include "merge/core/LetterFileName.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/WorkFolder.h"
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

// Moves a finished file into place in one step (both are on one file
// system), never over a link or anything but a regular file.
void moveInto(const QString &from, const QString &to)
{
    QString error;
    if (!SafeWrite::commit(from, to, &error))
        throw DescribedError(error);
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

void LetterWriter::setProtectedFiles(const QStringList &paths)
{
    m_protectedFiles.clear();
    for (const QString &path : paths) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            m_protectedFiles.append(canonical);
    }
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

QString LetterWriter::workPath(const QString &suffix)
{
    return QDir(m_workFolder).filePath(QStringLiteral("lettere-%1.%2").arg(++m_workFiles).arg(suffix));
}

QString LetterWriter::saveWork(const QList<Recipient> &letters)
{
    stopIfRequested();
    const QString path = QDir(m_workFolder).filePath(QStringLiteral("lettere-%1.odt").arg(++m_workFiles));
    m_build(letters)->save(path);
    return path;
}

void LetterWriter::writeOne(const QList<Recipient> &letters, const QString &outPath)
{
    stopIfRequested();
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    if (suffix == QLatin1String("odt")) {
        m_build(letters)->save(outPath);
        return;
    }
    const QList<QList<Recipient>> parts
        = suffix == QLatin1String("pdf") ? shares(letters) : QList<QList<Recipient>> { letters };
    // Started before the letters are built: the offices come up meanwhile.
    ConversionPool &offices = pool(parts.size());
    if (parts.size() == 1) {
        const QString converted = workPath(suffix);
        offices.convert(saveWork(letters), converted).get();
        place(converted, outPath);
        return;
    }
    // Each share goes to a free office while the next is being built.
    std::vector<std::future<QList<int>>> work;
    QStringList pdfs;
    try {
        for (const QList<Recipient> &part : parts) {
            pdfs.append(QDir(m_workFolder).filePath(QStringLiteral("parte-%1.pdf").arg(pdfs.size() + 1)));
            work.push_back(offices.convert(saveWork(part), pdfs.last()));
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

QList<LetterWriter::Failure> LetterWriter::writeEach(
    const QList<Recipient> &letters, const QString &folder, const QString &format)
{
    LetterFileName names(letters);
    QStringList targets;
    for (const Recipient &letter : letters)
        targets.append(QDir(folder).filePath(names.next(letter, format)));

    QList<std::optional<QString>> failures(letters.size());
    const auto failed
        = [&](qsizetype index, std::exception_ptr failure) { failures[index] = describe(failure); };
    // Refused before any work; the rest of the run leaves them alone.
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (m_protectedFiles.contains(QFileInfo(targets.at(i)).canonicalFilePath()))
            failures[i] = QStringLiteral("il file %1 è il prototipo o l'archivio e non viene sovrascritto.")
                              .arg(quoted(targets.at(i)));
    }

    // A letter alone: built, then written directly or handed to an office.
    struct Single
    {
        qsizetype index;
        QString converted;
        std::future<QList<int>> done;
    };
    std::vector<Single> single;
    const auto writeAlone = [&](qsizetype index) {
        if (failures.at(index))
            return;
        try {
            if (format == QLatin1String("odt"))
                m_build({ letters.at(index) })->save(targets.at(index));
            else {
                const QString converted = workPath(format);
                single.push_back({ index, converted,
                    pool(letters.size()).convert(saveWork({ letters.at(index) }), converted) });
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
            Share share { first, part.size(),
                QDir(m_workFolder).filePath(QStringLiteral("parte-%1.pdf").arg(pending.size() + 1)), {} };
            try {
                share.done = offices.convert(saveWork(part), share.pdf);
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
                    // Pages are cut inside the target folder, so each
                    // letter arrives in one rename.
                    const WorkFolder pages(folder, QStringLiteral(".plicora-"));
                    if (!pages.isValid())
                        throw DescribedError(
                            QStringLiteral("Impossibile scrivere nella cartella %1.").arg(quoted(folder)));
                    const QStringList files = PdfPages::splitIntoPages(share.pdf, pages.path());
                    if (const auto ranges = letterPages(starts, share.count, files.size())) {
                        for (qsizetype i = 0; i < share.count; ++i) {
                            if (failures.at(share.first + i))
                                continue;
                            const auto [firstPage, lastPage] = ranges->at(size_t(i));
                            try {
                                if (firstPage == lastPage)
                                    moveInto(files.at(firstPage - 1), targets.at(share.first + i));
                                else
                                    PdfPages::join(files.mid(firstPage - 1, lastPage - firstPage + 1),
                                        targets.at(share.first + i));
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
                for (qsizetype i = share.first; i < share.first + share.count; ++i) {
                    if (!failures.at(i))
                        failed(i, std::current_exception());
                }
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

    for (Single &letter : single) {
        stopIfRequested();
        try {
            letter.done.get();
            place(letter.converted, targets.at(letter.index));
        } catch (...) {
            failed(letter.index, std::current_exception());
        }
    }

    stopIfRequested();
    QList<Failure> result;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (failures.at(i))
            result.append({ letters.at(i), QFileInfo(targets.at(i)).fileName(), *failures.at(i) });
    }
    return result;
}
