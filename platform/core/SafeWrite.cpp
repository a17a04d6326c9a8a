/*
 * Writes files so that a replaced path holds either its old content or the whole new one.
 * replace() asks refusal() about the path, fills a file made by createTemporaryBeside() and hands
 * it to commit(), which flushes it, checks the path again and renames it into place. append()
 * stands apart and writes straight into the file it opens. The system calls report failure through
 * errno, which must be read or saved before another call can change it; reasonFor() turns it into
 * Italian text.
 */
#include "platform/core/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *temporarySuffix = ".part";
// ".XXXXXX.part" after the name.
constexpr int temporaryExtra = 12;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Impossibile scrivere \"%1\": %2.").arg(shown(path), reason);
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// The limit is in bytes, not characters. pathconf gives -1 on failure or when there is no fixed
// limit, and NAME_MAX then stands in.
long nameMaxOf(const QString &folder)
{
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

// What an existing entry at a path is, when it is anything we must not write through.
QString refusalOfExisting(const struct stat &status)
{
    // Links show up here only because the callers fill the status with lstat; stat would describe
    // the link's target instead.
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("è un collegamento simbolico; indicare il file vero e proprio");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("è una cartella, non un file");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("non è un file ordinario");
    return {};
}

// One write may take only part of the bytes, so the loop moves on by what was written until
// nothing is left. Empty input succeeds at once. On false, errno holds the reason.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is supplied here; otherwise the caller
            // would report a stale error.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A rename changes the folder's own data, not the file's, so it reaches the disk for sure only
// once the folder itself is synced.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

namespace SafeWrite {

QString reasonFor(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("spazio esaurito sul disco");
    case EDQUOT:
        return QStringLiteral("spazio concesso all'utente esaurito sul disco");
    case EFBIG:
        return QStringLiteral("file troppo grande per il disco");
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato");
    case EROFS:
        return QStringLiteral("il disco è di sola lettura");
    case ENAMETOOLONG:
        return QStringLiteral("nome troppo lungo per il file system");
    case ENOENT:
        return QStringLiteral("la cartella non esiste");
    case ENOTDIR:
        return QStringLiteral("una parte del percorso non è una cartella");
    case EISDIR:
        return QStringLiteral("è una cartella, non un file");
    case ELOOP:
        return QStringLiteral("è un collegamento simbolico; indicare il file vero e proprio");
    case EIO:
        return QStringLiteral("errore di lettura o scrittura del disco");
    case EXDEV:
        return QStringLiteral("il file temporaneo è su un altro disco");
    case ENXIO:
        return QStringLiteral("non è un file ordinario");
    case ETXTBSY:
    case EBUSY:
        return QStringLiteral("il file è in uso");
    default:
        return QStringLiteral("errore di sistema %1").arg(errorNumber);
    }
}

QString refusal(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("Nessun nome di file indicato.");
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status;
    if (::lstat(encoded.constData(), &status) == 0) {
        if (const QString reason = refusalOfExisting(status); !reason.isEmpty())
            return cannotWrite(path, reason);
    } else if (errno != ENOENT) {
        return cannotWrite(path, reasonFor(errno));
    }

    const QFileInfo info(path);
    const QString folder = folderOf(path);
    const qsizetype nameLength = QFile::encodeName(info.fileName()).size();
    // A path that ends in a slash has no last component, for example "nuova/" when no such folder
    // exists.
    if (nameLength == 0)
        return cannotWrite(path, QStringLiteral("manca il nome del file"));
    const long nameMax = nameMaxOf(folder);
    if (nameLength > nameMax || encoded.size() >= PATH_MAX)
        return cannotWrite(path,
            QStringLiteral("nome troppo lungo per il file system (%1 byte, al massimo %2)")
                .arg(nameLength)
                .arg(nameMax));

    const QByteArray encodedFolder = QFile::encodeName(folder);
    // Unlike the path itself, the folder may be reached through a link, so stat follows it here.
    if (::stat(encodedFolder.constData(), &status) != 0)
        return cannotWrite(path,
            errno == ENOENT ? QStringLiteral("la cartella \"%1\" non esiste").arg(shown(folder))
                            : reasonFor(errno));
    if (!S_ISDIR(status.st_mode))
        return cannotWrite(path, QStringLiteral("\"%1\" non è una cartella").arg(shown(folder)));
    // Adding or renaming an entry needs both write and search permission on the folder.
    if (::access(encodedFolder.constData(), W_OK | X_OK) != 0)
        return cannotWrite(path,
            errno == EROFS ? reasonFor(EROFS)
                           : QStringLiteral("permesso negato nella cartella \"%1\"").arg(shown(folder)));
    return {};
}

QString createTemporaryBeside(const QString &path, QString *error)
{
    const QFileInfo info(path);
    const QString folder = folderOf(path);
    QByteArray name = QFile::encodeName(info.fileName());
    // With a limit of 255 bytes, 243 remain for the original name: the dot, six random characters
    // and ".part" take the other 12.
    const long room = nameMaxOf(folder) - temporaryExtra;
    if (name.size() > room) {
        // Cut on a character boundary, so the name stays valid UTF-8.
        qsizetype cut = qMax<qsizetype>(0, room);
        // The byte at cut is the first one dropped. If it continues a character, that character
        // would be split, so the cut moves back to its lead byte. With room for 243 bytes and an
        // "è" at bytes 242 and 243, the cut ends at 242 and the whole letter goes.
        while (cut > 0 && (uchar(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    QByteArray pattern = QFile::encodeName(folder) + '/' + name + ".XXXXXX" + temporarySuffix;
    // mkostemps fills in the X characters inside pattern itself, so pattern names the new file
    // afterwards. The suffix length tells it how many bytes follow them.
    const int fd = ::mkostemps(pattern.data(), int(qstrlen(temporarySuffix)), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = cannotWrite(path, reasonFor(errno));
        return {};
    }
    ::close(fd);
    return QFile::decodeName(pattern);
}

bool sync(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool commit(const QString &temporary, const QString &path, QString *error)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    // Each caller builds its message before fail runs, so the unlink cannot change the errno being
    // reported.
    const auto fail = [&](const QString &message) {
        ::unlink(from.constData());
        if (error)
            *error = message;
        return false;
    };

    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(cannotWrite(path, reasonFor(errno)));
    // A full disk may only show when the data reaches it.
    if (::fsync(fd) != 0) {
        // close may overwrite errno, so the fsync error is saved first.
        const int reason = errno;
        ::close(fd);
        return fail(cannotWrite(path, reasonFor(reason)));
    }

    // A file that is replaced keeps its permissions; a new one gets those of
    // any file the user creates, not the temporary file's private ones.
    mode_t mode = 0;
    struct stat status;
    if (::lstat(to.constData(), &status) == 0) {
        if (const QString reason = refusalOfExisting(status); !reason.isEmpty()) {
            ::close(fd);
            return fail(cannotWrite(path, reason));
        }
        // The mask drops the file type and keeps the permission bits together with setuid, setgid
        // and sticky.
        mode = status.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // a new file 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);

    // Both names are in one folder, so the rename replaces the old entry in a single step and a
    // reader sees either the old file or the new one.
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(cannotWrite(path, reasonFor(errno)));
    syncFolder(folderOf(path));
    return true;
}

bool replace(const QString &path, const QByteArray &bytes, QString *error)
{
    if (const QString refused = refusal(path); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    const QString temporary = createTemporaryBeside(path, error);
    if (temporary.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || !writeAll(fd, bytes)) {
        // Saved before close and unlink, either of which may change errno.
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(QFile::encodeName(temporary).constData());
        if (error)
            *error = cannotWrite(path, reasonFor(reason));
        return false;
    }
    ::close(fd);
    // The descriptor is closed by now; commit opens the file again by name to flush it, and
    // removes it if anything fails.
    return commit(temporary, path, error);
}

bool append(const QString &path, const QByteArray &bytes, QString *error)
{
    // No following a link, and no waiting on a FIFO that nobody reads.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = cannotWrite(path, reasonFor(errno));
        return false;
    }
    struct stat status;
    // The check is made on the open descriptor, so it describes the very file the bytes will go
    // to, even if the path changes meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        if (error)
            *error = cannotWrite(path, QStringLiteral("non è un file ordinario"));
        return false;
    }
    const bool written = writeAll(fd, bytes);
    const int reason = errno;
    ::close(fd);
    if (!written && error)
        *error = cannotWrite(path, reasonFor(reason));
    return written;
}

} // namespace SafeWrite
