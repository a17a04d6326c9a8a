/*
 * Finds SVG resources by name and returns them as pixmaps or icons. Numbered pictures have their
 * range checked, are turned into names and then take the same route, so an unknown name or number
 * gives a null result.
 */
#include "platform/widgets/Pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// The pictures are compiled into this static library: register them before
// the first look-up (Q_INIT_RESOURCE must stand outside any namespace).
static void registerPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

QString resourcePath(const QString &name)
{
    // A static local is initialised once, on the first call, so registration comes before any
    // look-up that uses this path.
    static const bool registered = (registerPictures(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/pictures/%1.svg").arg(name);
}

QString imageList1Name(int index)
{
    // Padded to two decimal digits: 7 gives "imagelist1-07".
    return QStringLiteral("imagelist1-%1").arg(index, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace Pictures {

QPixmap pixmap(const QString &name, const QSize &size)
{
    const QString path = resourcePath(name);
    if (!QFile::exists(path) || size.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QPixmap result(size);
    // A new pixmap has undefined content, which would show wherever the SVG paints nothing.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    renderer.render(&painter);
    return result;
}

QIcon icon(const QString &name)
{
    const QString path = resourcePath(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

bool imageList1Has(int index)
{
    return index >= 1 && index <= 80 && QFile::exists(resourcePath(imageList1Name(index)));
}

QPixmap imageList1(int index, const QSize &size)
{
    return imageList1Has(index) ? pixmap(imageList1Name(index), size) : QPixmap();
}

QIcon imageList1Icon(int index)
{
    return imageList1Has(index) ? icon(imageList1Name(index)) : QIcon();
}

QPixmap treeImage(int index)
{
    if (index < 1 || index > 4)
        return {};
    return pixmap(QStringLiteral("tree-%1").arg(index), QSize(32, 32));
}

} // namespace Pictures
