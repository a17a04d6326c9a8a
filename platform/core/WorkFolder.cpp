/*
 * Makes temporary folders marked as in use by a flock on the folder itself, and clears those left
 * behind. The constructor creates and locks one, the destructor removes it, and removeStale()
 * deletes a matching folder only after taking the same lock.
 */
#include "platform/core/WorkFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A lock on the folder itself: nothing is added to it.
int lockFolder(const QString &path, bool wait)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

WorkFolder::WorkFolder(const QString &parent, const QString &prefix)
    : m_dir(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")))
{
    // If either step fails, m_lock stays -1 and isValid() reports false.
    if (m_dir.isValid())
        m_lock = lockFolder(m_dir.path(), true);
}

WorkFolder::~WorkFolder()
{
    // Removed while still locked, so removeStale() in another run cannot start on the same folder.
    m_dir.remove();
    if (m_lock >= 0)
        ::close(m_lock);
}

void WorkFolder::removeStale(const QString &parent, const QString &prefix)
{
    const QDir folder(parent);
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo &entry : folder.entryInfoList({ prefix + QLatin1Char('*') },
             QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink() || entry.lastModified().toUTC() > settled)
            continue;
        const int lock = lockFolder(entry.absoluteFilePath(), false);
        // Without waiting, a lock held elsewhere fails at once, which means the folder is in use.
        if (lock < 0)
            continue;
        QDir(entry.absoluteFilePath()).removeRecursively();
        ::close(lock);
    }
}
