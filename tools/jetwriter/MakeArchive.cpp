// plicora-make-archive: writes the demo archive or a large synthetic one.
//   plicora-make-archive --demo OUT.mdb
//   plicora-make-archive --synthetic CLIENTS EQUIPMENT OUT.mdb

#include "tools/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <exception>

namespace {

// Exit code 2 marks a wrong command line; a failed write gives 1.
int usage()
{
    QTextStream(stderr) << "Uso: plicora-make-archive --demo FILE.mdb\n"
                           "     plicora-make-archive --synthetic CLIENTI ATTREZZATURE FILE.mdb\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QList<jet::Table> tables;
    QString path;
    if (args.size() == 2 && args.at(0) == QLatin1String("--demo")) {
        tables = jet::demoArchive();
        path = args.at(1);
    } else if (args.size() == 4 && args.at(0) == QLatin1String("--synthetic")) {
        bool clientsOk = false;
        bool equipmentOk = false;
        const int clients = args.at(1).toInt(&clientsOk);
        const int equipment = args.at(2).toInt(&equipmentOk);
        // toInt clears its flag for text that is no number and for values beyond int. Zero is
        // accepted and asks for an empty table.
        if (!clientsOk || !equipmentOk || clients < 0 || equipment < 0)
            return usage();
        tables = jet::syntheticArchive(clients, equipment);
        path = args.at(3);
    } else {
        return usage();
    }

    // Started after the tables are generated, so the time reported covers building and writing the
    // database only.
    QElapsedTimer timer;
    timer.start();
    // Only the write is guarded; an exception while generating the tables would not be caught
    // here.
    try {
        jet::writeDatabase(path, tables);
    } catch (const std::exception &error) {
        QTextStream(stderr) << QString::fromStdString(error.what()) << '\n';
        return 1;
    }
    // Relies on both archives returning at least two tables, clients first, since the counts are
    // taken by position.
    QTextStream(stdout) << path << ": " << tables.at(0).rows.size() << " clienti, "
                        << tables.at(1).rows.size() << " attrezzature (" << timer.elapsed() << " ms)\n";
    return 0;
}
