/*
 * Watches the window's layout and resize events and defers the measuring to fit() through a zero
 * timer. Growing the window causes another resize event, but the next fit() finds it tall enough
 * and stops.
 */
#include "platform/widgets/TallEnough.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QWidget>

TallEnough::TallEnough(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    window.installEventFilter(this);
}

bool TallEnough::eventFilter(QObject *watched, QEvent *event)
{
    // After the layout has set its own minimum: this event's handling first.
    if (watched == &m_window && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QTimer::singleShot(0, this, &TallEnough::fit);
    // False lets the window handle the event as usual.
    return false;
}

void TallEnough::fit()
{
    QLayout *layout = m_window.layout();
    if (!layout || !layout->hasHeightForWidth())
        return;
    const int needed = layout->totalHeightForWidth(m_window.width());
    if (needed > m_window.minimumHeight())
        m_window.setMinimumHeight(needed);
    if (needed > m_window.height())
        m_window.resize(m_window.width(), needed);
}
