/*
 * Holds a profile through a flock on its .owner file: the descriptor opened by tryClaim carries
 * the lock, serves recorded and record as their file, and gives the lock up when the destructor
 * closes it. Call recorded before record, which overwrites what the previous holder left.
 */
#include "platform/office/ProfileClaim.h"

#include <QFile>
#include <QStringList>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<ProfileClaim> ProfileClaim::tryClaim(const QString &profileFolder)
{
    // Close-on-exec: an office we start must not inherit, and so keep, the lock.
    const QByteArray path = QFile::encodeName(profileFolder + QStringLiteral(".owner"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    // flock, not fcntl: two offices of one process must not share a profile either.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ProfileClaim>(new ProfileClaim(fd));
}

ProfileClaim::~ProfileClaim()
{
    ::close(m_fd);
}

ProfileClaim::Office ProfileClaim::recorded() const
{
    QByteArray text(256, '\0');
    const ssize_t size = ::pread(m_fd, text.data(), size_t(text.size()), 0);
    if (size <= 0)
        return {};
    text.truncate(size);
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return {};
    bool ok = false;
    const qint64 group = lines.at(1).toLongLong(&ok);
    // Negated for kill, a group of 1 would mean every process we may signal. "plicora-x\n4321\n"
    // gives session "plicora-x" and group 4321.
    if (!ok || group <= 1 || !lines.at(0).startsWith(QLatin1String("plicora-")))
        return {};
    return { lines.at(0), group };
}

void ProfileClaim::record(const Office &office)
{
    const QByteArray text = office.session.toUtf8() + '\n' + QByteArray::number(office.processGroup) + '\n';
    // Truncating first keeps the tail of a longer old record from surviving behind a shorter new
    // one.
    if (::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) == text.size())
        ::fdatasync(m_fd);
}
