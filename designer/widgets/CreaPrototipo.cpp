#include "designer/widgets/CreaPrototipo.h"

#include "designer/widgets/Form1.h"
#include "platform/widgets/MainWindowSize.h"

#include <QScreen>
#include <QWidget>
#include <exception>

namespace CreaPrototipo {

void run(QWidget *mainWindow, Office &office)
{
    run(mainWindow, [&office] {
        // No parent: the main window is out of sight, so the field tree
        // window stands on its own (and in the task bar).
        Form1 form1(office);
        form1.exec();
    });
}

void run(QWidget *mainWindow, const std::function<void()> &openFieldTree)
{
    const QPoint savedTopLeft = mainWindow->pos();
    const QRect screen = mainWindow->screen()->geometry();

    mainWindow->resize(0, 0);
    mainWindow->move(savedTopLeft.x(), screen.y() + screen.height());
    try {
        openFieldTree();
    } catch (const std::exception &) {
        // Ends silently; the main window must come back all the same.
    }
    mainWindow->move(savedTopLeft);
    mainWindow->resize(MainWindowSize::saved());
}

} // namespace CreaPrototipo
