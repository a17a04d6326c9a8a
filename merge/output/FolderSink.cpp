/*
 * Fixes a file name for each letter of a run up front, then moves or copies finished letters into
 * the folder under those names. The constructor ties a letter's key to its position in the list,
 * and letterReady() and letterFailed() both look the name up through that position. A refused or
 * failed write is recorded through letterFailed(), not counted as written. setProtectedFiles() has
 * to come before the letters it should guard against.
 */
#include "merge/output/FolderSink.h"

#include "merge/core/LetterFileName.h"
#include "platform/core/Logging.h"
#include "platform/core/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

bool onOneFileSystem(const QString &file, const QString &folder)
{
    struct stat first;
    struct stat second;
    // A path that cannot be examined counts as another file system, so the caller falls back to
    // copying.
    return ::stat(QFile::encodeName(file).constData(), &first) == 0
        && ::stat(QFile::encodeName(folder).constData(), &second) == 0 && first.st_dev == second.st_dev;
}

} // namespace

FolderSink::FolderSink(QString folder, const QList<Recipient> &letters, const QString &format)
    : m_folder(std::move(folder))
{
    LetterFileName names(letters);
    for (qsizetype i = 0; i < letters.size(); ++i) {
        m_index.insert(keyOf(letters.at(i)), i);
        m_names.append(names.next(letters.at(i), format));
    }
}

void FolderSink::setProtectedFiles(const QStringList &paths)
{
    m_protectedFiles.clear();
    for (const QString &path : paths) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // A path that does not exist resolves to an empty string. Kept here, it would match every
        // target not yet on disk and refuse those letters.
        if (!canonical.isEmpty())
            m_protectedFiles.append(canonical);
    }
}

void FolderSink::letterReady(const Recipient &letter, const QString &file)
{
    // Position 0 is a real letter, so -1 marks one that is not in the list.
    const qsizetype index = m_index.value(keyOf(letter), -1);
    if (index < 0)
        return;
    const QString target = QDir(m_folder).filePath(m_names.at(index));
    // A letter's name may be anything the archive holds.
    if (m_protectedFiles.contains(QFileInfo(target).canonicalFilePath())) {
        letterFailed(letter,
            QStringLiteral("il file \"%1\" è il prototipo o l'archivio e non viene sovrascritto.")
                .arg(QDir::toNativeSeparators(target)));
        return;
    }
    // A letter must arrive whole, in one rename: the run's file itself when
    // it lies on the folder's file system (a new file costs the file system
    // more than the rest of a letter's way), else a copy of it.
    QString error;
    bool written = false;
    if (onOneFileSystem(file, m_folder)) {
        error = SafeWrite::refusal(target);
        written = error.isEmpty() && SafeWrite::commit(file, target, &error);
    } else if (QFile source(file); source.open(QIODevice::ReadOnly)) {
        written = SafeWrite::replace(target, source.readAll(), &error);
    } else {
        error
            = QStringLiteral("Impossibile leggere il file di lavoro %1").arg(QDir::toNativeSeparators(file));
    }
    if (!written) {
        letterFailed(letter, error);
        return;
    }
    ++m_written;
    qCDebug(lcOutput) << "letter written:" << target;
}

void FolderSink::letterFailed(const Recipient &letter, const QString &reason)
{
    const qsizetype index = m_index.value(keyOf(letter), -1);
    if (index < 0)
        return;
    qCDebug(lcOutput) << "letter failed:" << m_names.at(index) << reason;
    // Keyed by position: if letter 7 fails before letter 2, failures() still gives 2 first. A
    // second failure of one letter replaces its reason.
    m_failures.insert(index, { letter, m_names.at(index), reason });
}

QList<FolderSink::Failure> FolderSink::failures() const
{
    return m_failures.values();
}
