#pragma once

#include <QByteArray>
#include <QString>

// Writing files at paths that may come from anyone: a file is only ever
// replaced whole, through a temporary file beside it that is synced and then
// renamed over the path (a rename never follows a symbolic link). A path
// that already holds a link, a folder, a device or anything but a regular
// file is refused, so writing never reaches another file. Failures come back
// as one Italian reason naming the file; nothing here throws.
namespace SafeWrite {

// Why a file cannot be written at `path`, or empty when it can: what is
// there (nothing or a regular file), the name's length, and the folder
// (it exists and can be written).
QString refusal(const QString &path);

// Replaces `path` with `bytes`. False with the reason in `error`; `path` is
// then as it was.
bool replace(const QString &path, const QByteArray &bytes, QString *error);

// Appends `bytes` to `path`, creating it when missing; never through a link
// and never to anything but a regular file.
bool append(const QString &path, const QByteArray &bytes, QString *error);

// A new empty file beside `path` to write the content to first, named so it
// fits the file system whatever the length of `path`'s name. Empty with the
// reason in `error` when it cannot be made.
QString createTemporaryBeside(const QString &path, QString *error);

// Puts a finished temporary file in place of `path`: syncs it, checks `path`
// again, renames, syncs the folder. The temporary file is gone afterwards
// whatever happens. A replaced file keeps its permissions; a new one gets
// the user's usual ones.
bool commit(const QString &temporary, const QString &path, QString *error);

// Flushes a file's content to the disk.
bool sync(const QString &path);

// A system error number in Italian words, e.g. "spazio esaurito sul disco".
QString reasonFor(int errorNumber);

} // namespace SafeWrite
