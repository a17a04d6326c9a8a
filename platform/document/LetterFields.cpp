/*
 * Marks the text:file-name fields under a node as fixed, so that the office leaves their text as
 * it is.
 */
#include "platform/document/LetterFields.h"

#include "platform/document/OdfXml.h"

namespace LetterFields {

void keepPrototypeFileName(pugi::xml_node node)
{
    OdfXml::forEachElement(node, [](pugi::xml_node element) {
        if (OdfXml::is(element, "text:file-name"))
            OdfXml::setAttribute(element, "text:fixed", QStringLiteral("true"));
    });
}

} // namespace LetterFields
