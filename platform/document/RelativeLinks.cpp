#include "platform/document/RelativeLinks.h"

#include <QUrl>
#include <cstring>

namespace RelativeLinks {

namespace {

void resolveUnder(pugi::xml_node node, const QUrl &package)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (pugi::xml_attribute href = child.attribute("xlink:href");
            href && std::strncmp(href.value(), "../", 3) == 0) {
            const QUrl target = package.resolved(QUrl(QString::fromUtf8(href.value())));
            href.set_value(target.toString(QUrl::FullyEncoded).toUtf8().constData());
        }
        resolveUnder(child, package);
    }
}

} // namespace

void resolve(pugi::xml_node node, const QString &packagePath)
{
    // The package counts as a folder: "../" leads to the folder holding it.
    resolveUnder(node, QUrl::fromLocalFile(packagePath + QLatin1Char('/')));
}

} // namespace RelativeLinks
