#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's pictures, drawn as SVG and compiled in.
namespace Pictures {

// A named picture, e.g. "logo", "tile1", "crea-prototipo".
QPixmap pixmap(const QString &name, const QSize &size);
QIcon icon(const QString &name);

// ImageList1 of the main window: 80 slots numbered from 1. Slots without a
// picture give a null pixmap / empty icon.
QPixmap imageList1(int index, const QSize &size);
QIcon imageList1Icon(int index);
bool imageList1Has(int index);

// ImageListALbero of the field tree: 4 pictures, 32 x 32, numbered from 1.
QPixmap treeImage(int index);

} // namespace Pictures
