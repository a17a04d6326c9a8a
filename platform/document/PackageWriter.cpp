/*
 * Collects named entries and turns them into one zip archive, built by libzip in a growing memory
 * buffer and then handed to SafeWrite in one piece. The add methods only queue: streams are read,
 * copies fetched and data deflated when archive() calls zip_close. Whatever an entry refers to
 * must therefore live until then, which the shared pointers in the queue and the readers kept open
 * see to. An entry that cannot be produced makes archive() return empty bytes, and save() turns
 * those into a DocumentError before it touches the target.
 */
#include "platform/document/PackageWriter.h"

#include "platform/core/SafeWrite.h"
#include "platform/document/DocumentError.h"

#include <QDir>
#include <map>
#include <zip.h>

namespace {

// Fast deflate: content.xml of a thousand letters is several megabytes and
// the size hardly matters for a file that is opened once.
constexpr zip_uint32_t DeflateLevel = 1;

// The state libzip hands back to readStream. It is allocated in archive() and belongs to libzip
// once the source exists; ZIP_SOURCE_FREE deletes it.
struct StreamSource
{
    std::shared_ptr<PackageWriter::Stream> stream;
    zip_error_t error;
};

// Answers libzip's commands for one streamed entry. Sizes and counts are returned as positive
// values, 0 means success or end of data, and -1 sends libzip to ZIP_SOURCE_ERROR for the reason.
zip_int64_t readStream(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<StreamSource *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->stream->open();
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = source->stream->read(static_cast<char *>(data), qint64(length));
        if (n < 0)
            zip_error_set(&source->error, ZIP_ER_READ, 0);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    // The size is announced before any text is read, so it has to match what read() delivers in
    // total. The return value is the size of the structure filled in, as libzip expects.
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE;
        stat->size = zip_uint64_t(source->stream->size());
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    // Seeking is not offered, so libzip reads the text from front to back and opens it again if it
    // needs a second pass.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

void PackageWriter::add(const QString &name, QByteArray data, Compression compression)
{
    m_entries.push_back({ name, std::move(data), compression, {}, {}, {} });
}

void PackageWriter::addStream(const QString &name, std::shared_ptr<Stream> stream)
{
    m_entries.push_back({ name, {}, Compression::Deflate, {}, {}, std::move(stream) });
}

void PackageWriter::addCopy(
    const QString &name, std::shared_ptr<OdfPackage> package, const QString &entryName)
{
    // Store is only a placeholder here: archive() replaces it with the method the entry was packed
    // with.
    m_entries.push_back({ name, {}, Compression::Store, std::move(package), entryName, {} });
}

// Returns the finished archive, or empty bytes on any failure. Only zip_close does the packing, so
// the queue must not change before it returns.
QByteArray PackageWriter::archive() const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // libzip takes over the buffer only when the open succeeds; until then it has to be freed
        // here.
        if (buffer)
            zip_source_free(buffer);
        return {};
    }
    // Keep the buffer alive after zip_close to read the archive back.
    zip_source_keep(buffer);

    // Copies read from readers of their own: the packages may be read by
    // other documents meanwhile. They stay open until the archive is closed.
    std::map<const OdfPackage *, zip_t *> readers;
    const auto closeReaders = [&] {
        for (const auto &[package, reader] : readers)
            zip_discard(reader);
    };
    bool ok = true;
    for (const Entry &entry : m_entries) {
        zip_source_t *data = nullptr;
        zip_int32_t method = entry.compression == Compression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (entry.package) {
            // A reference into the map, so the reader opened for the first copy from a package
            // serves its later copies too.
            zip_t *&reader = readers[entry.package.get()];
            if (!reader)
                reader = entry.package->openReader();
            const qint64 source = entry.package->indexOf(entry.entryName);
            zip_stat_t stat;
            zip_stat_init(&stat);
            // When the entry or its method cannot be found, `data` stays null and the whole
            // archive fails, rather than being written with an entry missing.
            if (reader && source >= 0 && zip_stat_index(reader, zip_uint64_t(source), 0, &stat) == 0
                && (stat.valid & ZIP_STAT_COMP_METHOD)) {
                data = zip_source_zip(archive, reader, zip_uint64_t(source), ZIP_FL_COMPRESSED, 0, -1);
                method = stat.comp_method;
            }
        } else if (entry.stream) {
            auto *source = new StreamSource { entry.stream, {} };
            zip_error_init(&source->error);
            data = zip_source_function(archive, readStream, source);
            // Without a source libzip never sends ZIP_SOURCE_FREE, so the state is released by
            // hand.
            if (!data) {
                zip_error_fini(&source->error);
                delete source;
            }
        } else {
            // The final 0 leaves the bytes in our ownership: libzip reads them in place from the
            // queue during zip_close.
            data = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
        }
        // A successful add passes the source to the archive; after a failed one it is still ours
        // to free.
        const zip_int64_t index
            = data ? zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            ok = false;
            break;
        }
        // A copy keeps its own method, so that it is not packed again.
        if (zip_set_file_compression(
                archive, index, method, method == ZIP_CM_DEFLATE && !entry.package ? DeflateLevel : 0)
            != 0) {
            ok = false;
            break;
        }
    }
    // A failed zip_close leaves the archive open, so both kinds of failure end in zip_discard. The
    // readers are closed after it, because the archive's sources still refer to them.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        closeReaders();
        return {};
    }
    closeReaders();

    QByteArray bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(qsizetype(stat.size));
        const zip_int64_t n = zip_source_read(buffer, bytes.data(), stat.size);
        // A short read would give a truncated archive, so it is reported like any other failure,
        // as empty bytes.
        if (n != zip_int64_t(stat.size))
            bytes.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

void PackageWriter::save(const QString &path) const
{
    const QString shown = QDir::toNativeSeparators(path);
    const QByteArray bytes = archive();
    if (bytes.isEmpty())
        throw DocumentError(QStringLiteral("Impossibile salvare il documento \"%1\": errore nella "
                                           "creazione dell'archivio.")
                                .arg(shown));
    // Never through a link or over anything but a regular file.
    QString error;
    // The message from SafeWrite is kept, with its opening words changed to speak of saving the
    // document when they occur in it.
    if (!SafeWrite::replace(path, bytes, &error))
        throw DocumentError(error.replace(
            QStringLiteral("Impossibile scrivere"), QStringLiteral("Impossibile salvare il documento")));
}
