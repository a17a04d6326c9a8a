/*
 * Builds labels and buttons as children of the given parent, which owns and deletes them.
 * Positions given as plain numbers are twips and pass through Twips::toPixels, while QRect
 * geometries are used as they come, in pixels. The longer textLabel builds on the shorter one, and
 * wrappedLabel takes its colour through setTextColour.
 */
#include "platform/widgets/FormControls.h"

#include "platform/widgets/Twips.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace FormControls {

QString sansSerif()
{
    return QStringLiteral("MS Sans Serif");
}

QFont font(const QString &family, qreal points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    // Works on a copy of the widget's palette, so the other colour roles keep their values.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void moveTop(QWidget *widget, int topTwips)
{
    // Only the top is converted, rounded to the nearest pixel: 100 twips give (100 + 7) / 15 = 7.
    // The x already in pixels goes back unchanged.
    widget->move(widget->x(), Twips::toPixels(topTwips));
}

void moveLeft(QWidget *widget, int leftTwips)
{
    widget->move(Twips::toPixels(leftTwips), widget->y());
}

QLabel *textLabel(QWidget *parent, const QString &name, const QString &text, int leftTwips, int topTwips)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(Twips::toPixels(leftTwips), Twips::toPixels(topTwips));
    label->adjustSize();
    return label;
}

QLabel *textLabel(
    QWidget *parent, const QString &name, const QString &text, int leftTwips, int topTwips, const QFont &font)
{
    QLabel *label = textLabel(parent, name, text, leftTwips, topTwips);
    label->setFont(font);
    // The first sizing used the inherited font; without a second one, text in a larger font would
    // be cut off.
    label->adjustSize();
    return label;
}

QLabel *wrappedLabel(QWidget *parent, const QString &name, const QRect &geometry, const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(label, colour);
    return label;
}

QLabel *pictureLabel(QWidget *parent, const QString &name, const QRect &geometry, const QPixmap &picture)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setPixmap(picture);
    return label;
}

QToolButton *pictureButton(QWidget *parent, const QString &name, const QRect &geometry, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setIcon(icon);
    // Must follow setGeometry, whose size it reads: a 32 x 32 button gets a 26 x 26 icon.
    button->setIconSize(button->size() - QSize(6, 6));
    return button;
}

} // namespace FormControls
