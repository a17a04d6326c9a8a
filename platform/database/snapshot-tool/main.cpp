// plicora-jet-snapshot ARCHIVE OUTPUT [--tables NAME,NAME] [--identity TEXT]
//
// Reads tables of an archive (Access through libmdb, or SQLite) into a fresh
// SQLite snapshot at OUTPUT. Run by the program as a child process, because
// libmdb can loop forever or crash on a damaged file. Exit status 0 when the
// snapshot is complete; otherwise 2 and one Italian description on stderr.

#include "platform/database/ArchiveFormat.h"
#include "platform/database/snapshot-tool/JetTableReader.h"
#include "platform/database/snapshot-tool/SnapshotWriter.h"
#include "platform/database/snapshot-tool/SqliteTableReader.h"
#include "platform/database/snapshot-tool/ToolError.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exitFailure = 2;
constexpr int exitUsage = 64;

std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= list.size()) {
        const size_t end = std::min(list.find(',', begin), list.size());
        if (end > begin)
            parts.push_back(list.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// libmdb writes warnings and even hex dumps to stdout and stderr: they go
// nowhere, and the description gets a descriptor of its own.
int keepReportChannel()
{
    const int report = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0) {
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        close(nowhere);
    }
    return report;
}

void report(int channel, const std::string &message)
{
    if (channel >= 0 && write(channel, message.data(), message.size()) < 0)
        return;
}

ArchiveFormat formatOf(const std::string &path)
{
    char bytes[archiveSignatureSize] = {};
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw ToolError("Impossibile aprire il file '" + path + "': " + std::strerror(errno) + ".");
    const size_t read = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    return detectArchiveFormat(QByteArray(bytes, qsizetype(read)));
}

} // namespace

int main(int argc, char **argv)
{
    const int channel = keepReportChannel();
    // Only this file is read, and texts arrive as UTF-8 whatever the environment says.
    unsetenv("MDBPATH");
    unsetenv("MDBICONV");
    unsetenv("MDBOPTS");
    // A damaged length field must not let the reader eat the machine's memory.
    // Not in a sanitizer build: the sanitizer's shadow memory alone reserves
    // more address space than that.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit memory { 4ul << 30, 4ul << 30 };
    setrlimit(RLIMIT_AS, &memory);
#endif

    std::vector<std::string> positional;
    std::vector<std::string> tables { "clienti", "auto" };
    std::string identity;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tables" && i + 1 < argc)
            tables = split(argv[++i]);
        else if (argument == "--identity" && i + 1 < argc)
            identity = argv[++i];
        else
            positional.push_back(argument);
    }
    if (positional.size() != 2 || tables.empty()) {
        report(channel, "Uso: plicora-jet-snapshot ARCHIVIO COPIA [--tables NOME,NOME] [--identity TESTO]\n");
        return exitUsage;
    }
    const std::string &archive = positional[0];
    const std::string &output = positional[1];

    try {
        const ArchiveFormat format = formatOf(archive);
        SnapshotWriter writer(output);
        if (format == ArchiveFormat::Jet) {
            JetTableReader reader(archive);
            for (const std::string &table : tables)
                reader.copyTable(table, writer);
        } else if (format == ArchiveFormat::Sqlite) {
            SqliteTableReader reader(archive, std::set<std::string>(tables.begin(), tables.end()), writer);
            for (const std::string &table : tables)
                reader.copyTable(table);
        } else {
            throw ToolError("Formato di database '" + archive + "' non riconosciuto.");
        }
        writer.finish(identity);
        return EXIT_SUCCESS;
    } catch (const ToolError &error) {
        report(channel, error.what());
    } catch (const std::exception &error) {
        report(channel,
            std::string("Lettura dell'archivio '") + archive + "' non riuscita: " + error.what() + ".");
    }
    std::remove(output.c_str());
    return exitFailure;
}
