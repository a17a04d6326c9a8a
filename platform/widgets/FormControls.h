#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QIcon;
class QLabel;
class QPixmap;
class QToolButton;
class QWidget;

// What the windows are built from: the fonts and colours of their captions,
// labels, pictures and picture buttons, placed in twips (see Twips). Every
// control gets its name as its object name.
namespace FormControls {

inline const QColor DarkRed(128, 0, 0);
inline const QColor Blue(0, 0, 255);

QString sansSerif(); // "MS Sans Serif"
QFont font(const QString &family, qreal points, bool bold = false);
void setTextColour(QWidget *widget, const QColor &colour);

void moveTop(QWidget *widget, int topTwips);
void moveLeft(QWidget *widget, int leftTwips);

// A one-line caption at a point, sized to its text (in the parent's font
// unless one is given).
QLabel *textLabel(QWidget *parent, const QString &name, const QString &text, int leftTwips, int topTwips);
QLabel *textLabel(QWidget *parent, const QString &name, const QString &text, int leftTwips, int topTwips,
    const QFont &font);

// A caption in a fixed box, wrapped and set from the top left.
QLabel *wrappedLabel(QWidget *parent, const QString &name, const QRect &geometry, const QColor &colour);

// A picture that fills `geometry`.
QLabel *pictureLabel(QWidget *parent, const QString &name, const QRect &geometry, const QPixmap &picture);

// A button showing only an icon, three pixels clear of each edge.
QToolButton *pictureButton(QWidget *parent, const QString &name, const QRect &geometry, const QIcon &icon);

} // namespace FormControls
