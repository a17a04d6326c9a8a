/*
 * Reads a zip package into memory and hands out its entries, unpacked or still packed. read()
 * passes the bytes to index(), which lists the entries and applies the size limit; entry() then
 * unpacks on request and keeps the result in m_unpacked. These reads share one libzip handle per
 * package, so m_mutex must be held around unpack() and packed(), which do not lock it themselves.
 * Failures surface as DocumentError, while packed() and openReader() return an empty array or null
 * instead.
 */
#include "platform/document/OdfPackage.h"

#include "platform/document/DocumentError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <deque>
#include <limits>
#include <zip.h>

namespace {

QString notAnOdfText(const QString &path)
{
    return QStringLiteral(
        "Il file \"%1\" non è un documento di testo ODF valido: non è un archivio leggibile "
        "oppure è danneggiato.")
        .arg(QDir::toNativeSeparators(path));
}

// Entries that would land outside the package when unpacked.
bool climbsOut(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    // Backslashes count as separators too, and whole parts are compared: "x\..\y" gives "x", "..",
    // "y" and is caught, while "a..b" is an ordinary name.
    const QStringList parts
        = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// The parts read into memory and parsed; everything else is copied packed.
bool isXml(const QString &name)
{
    return name == QLatin1String("mimetype") || name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".rdf"), Qt::CaseInsensitive);
}

// The archive refers to `bytes` without copying them, so they must stay alive and unchanged until
// it is discarded. Returns null on failure.
zip_t *openBuffer(const QByteArray &bytes, int flags)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, flags, &error) : nullptr;
    zip_error_fini(&error);
    // libzip takes over the source only when opening succeeds; after a failure it is still ours to
    // free.
    if (!archive && source)
        zip_source_free(source);
    return archive;
}

} // namespace

std::shared_ptr<OdfPackage> OdfPackage::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Asked only now: a run opens the same prototype for every letter.
        const QFileInfo info(path);
        const QString shown = QDir::toNativeSeparators(path);
        if (!info.exists())
            throw DocumentError(QStringLiteral("Il documento \"%1\" non esiste.").arg(shown));
        if (!info.isFile())
            throw DocumentError(QStringLiteral("\"%1\" non è un file di documento.").arg(shown));
        throw DocumentError(
            QStringLiteral("Impossibile leggere il documento \"%1\" (%2).").arg(shown, file.errorString()));
    }
    // One read of the known size: readAll() grows a buffer step by step.
    QByteArray bytes(qsizetype(file.size()), Qt::Uninitialized);
    if (file.read(bytes.data(), bytes.size()) != bytes.size())
        throw DocumentError(QStringLiteral("Impossibile leggere il documento \"%1\" (%2).")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    file.close();

    static std::mutex recentMutex;
    static std::deque<std::shared_ptr<OdfPackage>> recent;
    {
        // The lock covers the search and, below, the insertion, but not index(): indexing a large
        // file does not hold up other threads. Two threads may therefore index the same file at
        // once, and each gets a working package.
        const std::lock_guard lock(recentMutex);
        for (const std::shared_ptr<OdfPackage> &package : recent) {
            // The path must match as well as the bytes, because error messages name the package's
            // m_path.
            if (package->m_path == path && package->m_bytes == bytes)
                return package;
        }
    }
    std::shared_ptr<OdfPackage> package = index(path, std::move(bytes));
    const std::lock_guard lock(recentMutex);
    recent.push_front(package);
    // Keeps the four packages indexed last; a dropped one lives on while a caller still holds its
    // pointer.
    if (recent.size() > 4)
        recent.pop_back();
    return package;
}

std::shared_ptr<OdfPackage> OdfPackage::index(const QString &path, QByteArray bytes)
{
    // The bytes move into the package before the archive is opened over them. From here on a throw
    // releases everything through the destructor, which accepts a null m_zip.
    std::shared_ptr<OdfPackage> package(new OdfPackage);
    package->m_path = path;
    package->m_bytes = std::move(bytes);

    package->m_zip = openBuffer(package->m_bytes, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!package->m_zip)
        throw DocumentError(notAnOdfText(path));

    // Sizes as the archive declares them: unpacking never goes beyond them
    // (see unpack()), so a package that would unpack to gigabytes is
    // refused here, before anything is unpacked.
    quint64 xmlSize = 0;
    const zip_int64_t count = zip_get_num_entries(package->m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(package->m_zip, i, 0, &stat) != 0 || !stat.name || !(stat.valid & ZIP_STAT_SIZE))
            throw DocumentError(notAnOdfText(path));
        const QString name = QString::fromUtf8(stat.name);
        if (climbsOut(name))
            continue;
        // Capping each size at the limit plus one keeps the sum from overflowing, however large a
        // size is declared. A single entry declared at 300 MiB adds 256 MiB and one byte, which is
        // just enough to be refused below.
        if (isXml(name))
            xmlSize += std::min(quint64(stat.size), MaxXmlSize + 1);
        if (xmlSize > MaxXmlSize)
            throw DocumentError(
                QStringLiteral("Il documento \"%1\" è troppo grande: il suo testo e i suoi stili "
                               "supererebbero %2 MiB una volta decompressi.")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(MaxXmlSize >> 20));
        package->m_names.append(name);
        package->m_indexes.insert(name, i);
        package->m_fingerprint += stat.name;
        package->m_fingerprint += '\0';
        package->m_fingerprint
            += QByteArray::number(quint64(stat.size)) + ':' + QByteArray::number(quint32(stat.crc)) + '\n';
    }
    return package;
}

OdfPackage::~OdfPackage()
{
    // Runs before m_bytes is destroyed, as the archive still points into it.
    if (m_zip)
        zip_discard(m_zip);
}

QByteArray OdfPackage::entry(const QString &name) const
{
    // Held during unpacking too, since the handle and the cache are shared. When unpack() throws,
    // nothing is cached and the next call tries again.
    const std::lock_guard lock(m_mutex);
    const auto unpacked = m_unpacked.constFind(name);
    if (unpacked != m_unpacked.constEnd())
        return *unpacked;
    const QByteArray data = unpack(name);
    m_unpacked.insert(name, data);
    return data;
}

QByteArray OdfPackage::unpack(const QString &name) const
{
    const auto damaged = [&] {
        return DocumentError(QStringLiteral("Il documento \"%1\" è danneggiato: impossibile leggere \"%2\".")
                                 .arg(QDir::toNativeSeparators(m_path), name));
    };
    const auto found = m_indexes.constFind(name);
    if (found == m_indexes.constEnd())
        throw damaged();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, *found, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw damaged();
    // index() adds up XML entries only, so a picture asked for through entry() meets its limit
    // here.
    if (stat.size > MaxXmlSize)
        throw DocumentError(
            QStringLiteral("Il documento \"%1\" è troppo grande: \"%2\" supererebbe %3 MiB una "
                           "volta decompresso.")
                .arg(QDir::toNativeSeparators(m_path), name)
                .arg(MaxXmlSize >> 20));
    zip_file_t *file = zip_fopen_index(m_zip, *found, 0);
    if (!file)
        throw damaged();
    QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const zip_int64_t n = zip_fread(file, data.data() + done, data.size() - done);
        // An error and an early end both stop the loop; `done` then falls short and the entry is
        // reported as damaged.
        if (n <= 0)
            break;
        done += n;
    }
    // Reading one byte more makes libzip check the checksum at the end.
    char extra;
    // The extra read must return 0: -1 means a read error such as a wrong checksum, and 1 means
    // more data than declared.
    const bool complete = done == data.size() && zip_fread(file, &extra, 1) == 0;
    zip_fclose(file);
    if (!complete)
        throw damaged();
    return data;
}

// The entry's bytes as stored, without unpacking. An empty result means either a failure or an
// entry with no bytes, so callers cannot take it as proof of anything.
QByteArray OdfPackage::packed(const QString &name) const
{
    const auto found = m_indexes.constFind(name);
    if (found == m_indexes.constEnd())
        return {};
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, *found, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE)
        || stat.comp_size > quint64(std::numeric_limits<int>::max()))
        return {};
    zip_file_t *file = zip_fopen_index(m_zip, *found, ZIP_FL_COMPRESSED);
    if (!file)
        return {};
    QByteArray data(qsizetype(stat.comp_size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(file, data.data(), data.size());
    zip_fclose(file);
    return n == data.size() ? data : QByteArray();
}

// Each helper locks one package and releases it before the next call. Holding both locks would
// deadlock when `a` and `b` are the same package, or when two threads compare them in opposite
// order.
bool OdfPackage::sameEntry(
    const OdfPackage &a, const QString &aName, const OdfPackage &b, const QString &bName)
{
    const auto sizeAndChecksum = [](const OdfPackage &package, const QString &name) {
        const std::lock_guard lock(package.m_mutex);
        zip_stat_t stat;
        zip_stat_init(&stat);
        const auto found = package.m_indexes.constFind(name);
        if (found == package.m_indexes.constEnd() || zip_stat_index(package.m_zip, *found, 0, &stat) != 0)
            return std::pair<quint64, quint32>(quint64(-1), 0);
        return std::pair<quint64, quint32>(stat.size, stat.crc);
    };
    const auto packed = [](const OdfPackage &package, const QString &name) {
        const std::lock_guard lock(package.m_mutex);
        return package.packed(name);
    };
    const auto unpacked = [](const OdfPackage &package, const QString &name) {
        const std::lock_guard lock(package.m_mutex);
        return package.unpack(name);
    };
    const auto aInfo = sizeAndChecksum(a, aName);
    // A size of -1 marks a missing entry, so two missing entries do not count as equal.
    if (aInfo.first == quint64(-1) || aInfo != sizeAndChecksum(b, bName))
        return false;
    const QByteArray aPacked = packed(a, aName);
    if (!aPacked.isEmpty() && aPacked == packed(b, bName))
        return true;
    // Packed differently: compared unpacked, unless that takes too much.
    if (aInfo.first > MaxXmlSize)
        return false;
    // Calls unpack() directly, so the compared bytes do not stay in m_unpacked; a damaged entry
    // throws here.
    return unpacked(a, aName) == unpacked(b, bName);
}

zip *OdfPackage::openReader() const
{
    // No consistency check this time: index() already made it on these bytes. The reader points
    // into m_bytes, so the package must outlive it.
    return openBuffer(m_bytes, ZIP_RDONLY);
}
