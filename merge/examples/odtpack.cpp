// Packs an OpenDocument text from the XML parts kept in the source tree:
//   odtpack OUTPUT.odt content.xml styles.xml [meta.xml]
// The mimetype entry comes first and uncompressed, as the format requires;
// the manifest is written here. The output is replaced only when complete.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <zip.h>

namespace {

// Used both for the mimetype entry and for the root entry of the manifest, which must agree.
const char mimeType[] = "application/vnd.oasis.opendocument.text";

bool addBuffer(zip_t *archive, const char *name, const std::string &data, bool stored)
{
    // libzip copies nothing here: the buffers outlive zip_close.
    zip_source_t *source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source)
        return false;
    // On success the archive owns the source; only after a failure must it be freed here.
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0)
        == 0;
}

bool addFile(zip_t *archive, const std::filesystem::path &path)
{
    zip_source_t *source = zip_source_file(archive, path.c_str(), 0, -1);
    if (!source)
        return false;
    if (zip_file_add(archive, path.filename().c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

// Lists the root and the parts under the same bare names that addFile() gives them; the two must
// stay in step.
std::string manifest(const std::vector<std::filesystem::path> &parts)
{
    std::string xml
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
          "manifest:version=\"1.3\">\n"
          " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
          "manifest:media-type=\"";
    xml += mimeType;
    xml += "\"/>\n";
    for (const auto &part : parts) {
        xml += " <manifest:file-entry manifest:full-path=\"" + part.filename().string()
            + "\" manifest:media-type=\"text/xml\"/>\n";
    }
    xml += "</manifest:manifest>\n";
    return xml;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "uso: odtpack OUTPUT.odt PARTE.xml...\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    // Beside the output, so that the final rename stays within one folder.
    const std::filesystem::path partial = output.string() + ".part";
    const std::vector<std::filesystem::path> parts(argv + 2, argv + argc);

    std::error_code ignored;
    // A partial file left by an earlier run would make the exclusive open below fail.
    std::filesystem::remove(partial, ignored);
    int error = 0;
    zip_t *archive = zip_open(partial.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) {
        std::fprintf(stderr, "odtpack: impossibile creare %s\n", partial.c_str());
        return 1;
    }
    // Named variables rather than temporaries, because libzip reads their bytes only in zip_close.
    const std::string mime = mimeType;
    const std::string manifestXml = manifest(parts);
    // Must remain the first add, since entries are stored in the order they are added.
    bool ok = addBuffer(archive, "mimetype", mime, true);
    for (const auto &part : parts)
        ok = ok && addFile(archive, part);
    // After the first failure nothing more is added, so the message printed below tells of that
    // failure.
    ok = ok && zip_dir_add(archive, "META-INF", ZIP_FL_ENC_UTF_8) >= 0
        && addBuffer(archive, "META-INF/manifest.xml", manifestXml, false);
    if (!ok) {
        std::fprintf(stderr, "odtpack: %s\n", zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    // The archive is written here, so a full disk or an unreadable part may show only now. A
    // failed close leaves the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "odtpack: %s\n", zip_strerror(archive));
        zip_discard(archive);
        std::filesystem::remove(partial, ignored);
        return 1;
    }
    std::filesystem::rename(partial, output);
    return 0;
}
