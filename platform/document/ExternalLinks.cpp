/*
 * Takes out links that lead from a document to something outside its package.
 * removeOutsidePackage() walks the tree with its own stack, asks isInsidePackage() about each
 * xlink:href that is not on a hyperlink, and deletes a refused attribute while keeping its
 * element.
 */
#include "platform/document/ExternalLinks.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <vector>

namespace ExternalLinks {

bool isInsidePackage(const QString &href)
{
    if (href.startsWith(QLatin1Char('#')))
        return true;
    // Percent-encoded dots and slashes climb out just the same once the
    // office decodes them; a backslash may count as a separator.
    QString path = QUrl::fromPercentEncoding(href.toUtf8());
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // An empty link names nothing in the package. The scheme pattern also catches drive letters
    // such as C:/.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || scheme.match(path).hasMatch())
        return false;
    // Inner steps are resolved first: "Pictures/../a.png" becomes "a.png" and stays,
    // "Pictures/../../a.png" becomes "../a.png" and is refused.
    const QString clean = QDir::cleanPath(path);
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

int removeOutsidePackage(pugi::xml_node root)
{
    int removed = 0;
    // Iterative: a hostile document may nest deeply.
    std::vector<pugi::xml_node> pending { root };
    while (!pending.empty()) {
        pugi::xml_node node = pending.back();
        pending.pop_back();
        const bool hyperlink
            = std::strcmp(node.name(), "text:a") == 0 || std::strcmp(node.name(), "draw:a") == 0;
        if (!hyperlink) {
            const pugi::xml_attribute href = node.attribute("xlink:href");
            if (href && !isInsidePackage(QString::fromUtf8(href.value()))) {
                node.remove_attribute(href);
                ++removed;
            }
        }
        // Children of hyperlinks are visited too, since a picture inside one has a link of its
        // own.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                pending.push_back(child);
        }
    }
    return removed;
}

} // namespace ExternalLinks
