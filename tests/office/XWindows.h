#pragma once

#include <QList>
#include <QString>

// The top-level windows of the X display in $DISPLAY, as a user would see
// them, and the user's way of closing one (the title bar's close box).
namespace XWindows {

struct Window
{
    unsigned long id = 0;
    QString title;
    unsigned long transientFor = 0; // the window a dialog belongs to
};

// Mapped top-level windows that have a title.
QList<Window> visible();
void requestClose(unsigned long id);

} // namespace XWindows
