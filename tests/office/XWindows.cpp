/*
 * Lists the titled windows of the X display and asks single ones to close, using Xlib directly.
 * Each call opens and closes its own connection, and an id taken from visible() is what
 * requestClose() expects. Without a display the list is empty and a close request does nothing.
 */
#include "tests/office/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

QString titleOf(Display *display, ::Window window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    QString title;
    // The length counts 32-bit units, so at most 4096 bytes of title are read. A property that is
    // absent or not UTF8_STRING gives no text, and the older WM_NAME is tried below.
    if (XGetWindowProperty(
            display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining, &data)
            == Success
        && data) {
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
        XFree(data);
    }
    if (title.isEmpty()) {
        char *name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return title;
}

// A window can go between listing it and asking for its title; Xlib's own
// handler would end the process for that.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

namespace XWindows {

DisplayHold::DisplayHold()
    : m_display(XOpenDisplay(nullptr))
{
}

DisplayHold::~DisplayHold()
{
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

QList<Window> visible()
{
    QList<Window> result;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return result;
    // The handler applies to the whole process, so the previous one is put back before returning.
    const auto previousHandler = XSetErrorHandler(ignoreError);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes)
                || attributes.map_state != IsViewable)
                continue;
            // Inside this namespace Window is the struct of the header; Xlib's own type needs the
            // leading colons.
            Window window;
            window.id = children[i];
            window.title = titleOf(display, children[i]);
            ::Window owner = 0;
            if (XGetTransientForHint(display, children[i], &owner))
                window.transientFor = owner;
            if (!window.title.isEmpty())
                result << window;
        }
        XFree(children);
    }
    // Waits until the server has answered everything, so that late errors still meet the ignoring
    // handler.
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return result;
}

void requestClose(unsigned long id)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // This asks the program to close the window itself, so it can still put up a question about
    // unsaved changes.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, id, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

} // namespace XWindows
