/*
 * Holds a temporary file from construction until commit() or destruction, whichever comes first.
 */
#include "merge/output/OutputFile.h"

#include "platform/core/SafeWrite.h"

#include <QFile>

OutputFile::OutputFile(QString targetPath)
    : m_targetPath(std::move(targetPath))
{
    QString error;
    m_temporaryPath = SafeWrite::createTemporaryBeside(m_targetPath, &error);
    if (m_temporaryPath.isEmpty())
        throw DescribedError(error);
}

OutputFile::~OutputFile()
{
    if (!m_temporaryPath.isEmpty())
        QFile::remove(m_temporaryPath);
}

void OutputFile::commit()
{
    QString error;
    // Emptied before the attempt, so the destructor leaves that path alone whether the commit
    // succeeds or throws.
    const QString temporary = std::exchange(m_temporaryPath, QString());
    if (!SafeWrite::commit(temporary, m_targetPath, &error))
        throw DescribedError(error);
}
