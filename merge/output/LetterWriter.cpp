#include "merge/batch/LetterWriter.h"

#include "merge/batch/ConversionPool.h"
#include "merge/batch/OutputFile.h"
#include "merge/batch/PdfPages.h"
#include "merge/core/LetterFileName.h"
#include "platform/core/SafeWrite.h"
#include "platform/document/TextDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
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
void waitForAll(std::vector<std::future<void>> &work)
{
    std::exception_ptr first;
    for (std::future<void> &piece : work) {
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
        offices.convert(saveWork(letters), outPath).get();
        return;
    }
    // Each share goes to a free office while the next is being built.
    std::vector<std::future<void>> work;
    QStringList pdfs;
    try {
        for (const QList<Recipient> &part : parts) {
            pdfs.append(QDir(m_workFolder).filePath(QStringLiteral("parte-%1.pdf").arg(pdfs.size() + 1)));
            work.push_back(offices.convert(saveWork(part), pdfs.last()));
        }
    } catch (...) {
        for (std::future<void> &piece : work)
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
    LetterFileName names;
    QStringList targets;
    for (const Recipient &letter : letters)
        targets.append(QDir(folder).filePath(names.next(letter, format)));

    QList<std::optional<QString>> failures(letters.size());
    const auto failed
        = [&](qsizetype index, std::exception_ptr failure) { failures[index] = describe(failure); };

    // A letter alone: built, then written directly or handed to an office.
    std::vector<std::pair<qsizetype, std::future<void>>> single;
    const auto writeAlone = [&](qsizetype index) {
        try {
            if (format == QLatin1String("odt"))
                m_build({ letters.at(index) })->save(targets.at(index));
            else
                single.emplace_back(
                    index, pool(letters.size()).convert(saveWork({ letters.at(index) }), targets.at(index)));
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
        // Many letters to a PDF, then cut into one file per letter: when
        // the share has exactly a page per letter, each page is a letter.
        // Otherwise (or when the share fails) its letters go one by one.
        const QList<QList<Recipient>> parts = shares(letters);
        ConversionPool &offices = pool(parts.size());
        struct Share
        {
            qsizetype first;
            qsizetype count;
            QString pdf;
            std::future<void> done;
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
                    share.done.get();
                    // After the last conversion the offices shut down while
                    // its pages are cut; a letter that still needs an office
                    // starts another.
                    if (&share == &pending.back() && single.empty() && m_pool) {
                        done = std::move(m_pool);
                        done->close();
                    }
                    // Pages are cut inside the target folder, so each
                    // letter arrives in one rename. A page per letter, or
                    // the share's pages are no letters.
                    const QTemporaryDir pages(QDir(folder).filePath(QStringLiteral(".plicora-XXXXXX")));
                    if (!pages.isValid())
                        throw DescribedError(
                            QStringLiteral("Impossibile scrivere nella cartella %1.").arg(quoted(folder)));
                    const QStringList files = PdfPages::splitIntoPages(share.pdf, pages.path());
                    if (files.size() == share.count) {
                        for (qsizetype i = 0; i < share.count; ++i) {
                            try {
                                moveInto(files.at(i), targets.at(share.first + i));
                            } catch (...) {
                                failed(share.first + i, std::current_exception());
                            }
                        }
                        cut = true;
                    }
                }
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

    for (auto &[index, done] : single) {
        try {
            done.get();
        } catch (...) {
            failed(index, std::current_exception());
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
