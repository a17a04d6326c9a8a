/*
 * A label that emits clicked() when the left button is released inside it and shows a one-pixel
 * frame on request.
 */
#include "platform/widgets/PictureBox.h"

#include <QMouseEvent>

PictureBox::PictureBox(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setBorder(false);
}

void PictureBox::setBorder(bool visible)
{
    setFrameShape(visible ? QFrame::Box : QFrame::NoFrame);
    setLineWidth(1);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the picture before releasing gives no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
