// Packs an OpenDocument text from the XML parts kept in the source tree:
//   odtpack OUTPUT.odt content.xml styles.xml [meta.xml]
// Each part keeps its file name inside the package. The output is replaced
// only when complete.
#include "tools/odtpack/OdtPack.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "uso: odtpack OUTPUT.odt PARTE.xml...\n");
        return 2;
    }
    const QString output = QFile::decodeName(argv[1]);
    const QString partial = output + QStringLiteral(".part");

    QMap<QString, QByteArray> parts;
    for (int i = 2; i < argc; ++i) {
        QFile part(QFile::decodeName(argv[i]));
        if (!part.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "odtpack: impossibile leggere %s\n", argv[i]);
            return 1;
        }
        parts.insert(QFileInfo(part).fileName(), part.readAll());
    }
    if (!OdtPack::write(partial, parts)) {
        std::fprintf(stderr, "odtpack: impossibile creare %s\n", QFile::encodeName(partial).constData());
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        std::fprintf(stderr, "odtpack: impossibile creare %s\n", argv[1]);
        QFile::remove(partial);
        return 1;
    }
    return 0;
}
