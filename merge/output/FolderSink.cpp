/*
 * Fixes each letter's position and file name up front, so letters may finish in any order and
 * still get the name their place in the list gives them. Both callbacks find the letter by its key
 * and ignore one that was not in the list. A finished letter that cannot be read or saved joins
 * the failures, kept by position.
 */
#include "merge/output/FolderSink.h"

#include "merge/core/LetterFileName.h"
#include "platform/core/Logging.h"
#include "platform/core/SafeWrite.h"

#include <QDir>
#include <QFile>

FolderSink::FolderSink(QString folder, const QList<Recipient> &letters, const QString &format)
    : m_folder(std::move(folder))
{
    LetterFileName names;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        m_index.insert(keyOf(letters.at(i)), i);
        m_names.append(names.next(letters.at(i), format));
    }
}

void FolderSink::letterReady(const Recipient &letter, const QString &file)
{
    const qsizetype index = m_index.value(keyOf(letter), -1);
    if (index < 0)
        return;
    // Copied rather than moved: the run's files may lie on another file
    // system, and a letter must arrive whole, in one rename.
    QString error;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        error
            = QStringLiteral("Impossibile leggere il file di lavoro %1").arg(QDir::toNativeSeparators(file));
    } else {
        const QString target = QDir(m_folder).filePath(m_names.at(index));
        if (SafeWrite::replace(target, source.readAll(), &error)) {
            ++m_written;
            qCDebug(lcOutput) << "letter written:" << target;
            return;
        }
    }
    letterFailed(letter, error);
}

void FolderSink::letterFailed(const Recipient &letter, const QString &reason)
{
    const qsizetype index = m_index.value(keyOf(letter), -1);
    if (index < 0)
        return;
    qCDebug(lcOutput) << "letter failed:" << m_names.at(index) << reason;
    // Keyed by position, so failures() comes out in list order; a second failure of the same
    // letter replaces the first.
    m_failures.insert(index, { letter, m_names.at(index), reason });
}

QList<FolderSink::Failure> FolderSink::failures() const
{
    return m_failures.values();
}
