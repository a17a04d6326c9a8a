// A Plicora stand-in for the office tests: converts one document through its
// own office, prints that office's pipe name and waits to be killed.
#include "platform/office/LibreOffice.h"
#include "platform/office/OfficeError.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: office_holder FROM.odt TO.pdf\n");
        return 2;
    }
    LibreOffice office;
    try {
        office.convert(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const OfficeError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%s\n", office.pipeName().toUtf8().constData());
    std::fflush(stdout);
    for (;;)
        ::pause();
}
