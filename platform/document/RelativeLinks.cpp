/*
 * Turns links that climb out of a package into absolute URLs, changing the given subtree in place.
 */
#include "platform/document/RelativeLinks.h"

#include "platform/document/OdfXml.h"

#include <QUrl>
#include <cstring>

namespace RelativeLinks {

void resolve(pugi::xml_node node, const QString &packagePath)
{
    // The package counts as a folder: "../" leads to the folder holding it.
    const QUrl package = QUrl::fromLocalFile(packagePath + QLatin1Char('/'));
    OdfXml::forEachElement(node, [&](const pugi::xml_node &element) {
        pugi::xml_attribute href = element.attribute("xlink:href");
        // Read from /docs/x.odt, "../a.pdf" becomes the file URL of /docs/a.pdf, while "./Object
        // 1" fails the test and keeps its value.
        if (href && std::strncmp(href.value(), "../", 3) == 0)
            href.set_value(package.resolved(QUrl(QString::fromUtf8(href.value())))
                               .toString(QUrl::FullyEncoded)
                               .toUtf8()
                               .constData());
    });
}

} // namespace RelativeLinks
