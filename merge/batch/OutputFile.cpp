/*
 * Lets a file be written under a temporary name beside its target and renamed over it by commit();
 * without a commit, the destructor deletes the temporary file.
 */
#include "merge/batch/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <sys/stat.h>

namespace {

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

} // namespace

OutputFile::OutputFile(QString targetPath)
    : m_targetPath(std::move(targetPath))
{
    QTemporaryFile file(m_targetPath + QStringLiteral(".XXXXXX.part"));
    // The QTemporaryFile ends with this constructor, but its file must stay.
    file.setAutoRemove(false);
    if (!file.open())
        throw DescribedError(QStringLiteral("Impossibile scrivere %1: %2.").arg(quoted(m_targetPath), file.errorString()));
    m_temporaryPath = file.fileName();
}

OutputFile::~OutputFile()
{
    if (!m_temporaryPath.isEmpty())
        QFile::remove(m_temporaryPath);
}

void OutputFile::commit()
{
    // umask() can only be read by setting it; mask 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(m_temporaryPath).constData(), 0666 & ~mask);
    if (std::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0)
        throw DescribedError(QStringLiteral("Impossibile scrivere %1.").arg(quoted(m_targetPath)));
    // Leaves the destructor nothing to delete.
    m_temporaryPath.clear();
}
