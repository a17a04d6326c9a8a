#pragma once

#include "platform/core/DescribedError.h"

#include <QString>

// A file written whole or not at all, through SafeWrite: the work goes to a
// temporary file beside the target, which replaces the target in one rename;
// a target that is a link or not a regular file is refused. Destroyed before
// commit(), it removes the temporary file.
class OutputFile
{
public:
    // Throws DescribedError when the target's folder takes no new file.
    explicit OutputFile(QString targetPath);
    ~OutputFile();

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const QString &temporaryPath() const { return m_temporaryPath; }

    // Moves the finished file into place. Throws DescribedError.
    void commit();

private:
    QString m_targetPath;
    QString m_temporaryPath;
};
