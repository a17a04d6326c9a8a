/*
 * Turns mouse moves into picture borders through one event filter shared by the window, the
 * pictures and their captions. The filter returns false on every path, so the widgets still
 * receive their events.
 */
#include "platform/widgets/HoverBorders.h"

#include "platform/widgets/PictureBox.h"

#include <QMouseEvent>

HoverBorders::HoverBorders(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Without tracking, Qt sends moves only while a mouse button is held down.
    m_window->setMouseTracking(true);
    m_window->installEventFilter(this);
}

void HoverBorders::add(PictureBox *picture, QWidget *caption)
{
    m_pairs.append({ picture, caption });
    // A PictureBox switches tracking on in its own constructor; the caption needs it done here.
    picture->installEventFilter(this);
    caption->setMouseTracking(true);
    caption->installEventFilter(this);
}

void HoverBorders::clear()
{
    for (const Pair &pair : std::as_const(m_pairs))
        pair.picture->setBorder(false);
}

bool HoverBorders::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    if (watched == m_window) {
        // A move a control passed on to the window does not count: only the
        // bare background clears the borders.
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!m_window->childAt(move->position().toPoint()))
            clear();
        return false;
    }
    for (const Pair &pair : std::as_const(m_pairs)) {
        if (watched == pair.picture)
            pair.picture->setBorder(true);
        else if (watched == pair.caption)
            pair.picture->setBorder(false);
    }
    return false;
}
