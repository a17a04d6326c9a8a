/*
 * Says in Italian why a path cannot be read, or returns an empty text: stat() rules out what is
 * not a regular file, then a trial open tests access.
 */
#include "platform/core/ReadableFile.h"

#include "platform/core/SafeWrite.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReadableFile {

QString problem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("nessun file indicato");
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status;
    if (::stat(encoded.constData(), &status) != 0)
        return errno == ENOENT ? QStringLiteral("non esiste") : SafeWrite::reasonFor(errno);
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("è una cartella, non un documento");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("non è un file ordinario");
    // Should a FIFO replace the file after stat(), O_NONBLOCK keeps the open from waiting.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return SafeWrite::reasonFor(errno);
    ::close(fd);
    return {};
}

} // namespace ReadableFile
