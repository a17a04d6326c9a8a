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

// Keeps a connection to the display open while it lives. An X server that
// resets when its last client leaves (Xvfb unless started with -noreset, as
// xvfb-run starts it) refuses connections while it resets, so a program
// started in that moment fails to open its windows.
class DisplayHold
{
public:
    DisplayHold();
    ~DisplayHold();
    DisplayHold(const DisplayHold &) = delete;
    DisplayHold &operator=(const DisplayHold &) = delete;

private:
    void *m_display = nullptr;
};

// Mapped top-level windows that have a title.
QList<Window> visible();
void requestClose(unsigned long id);

} // namespace XWindows
