/*
 * Turns a prototype's meta.xml into that of the merged document by editing the parsed XML in
 * place, and falls back to the empty document's when the input is empty, does not parse or lacks
 * the expected elements.
 */
#include "platform/document/DocumentInformation.h"

#include "platform/document/EmptyDocument.h"
#include "platform/document/OdfXml.h"

namespace DocumentInformation {

QByteArray forLetters(const QByteArray &prototypeMeta)
{
    pugi::xml_document document;
    // By default pugixml drops text made only of white space; this flag keeps it, so such values
    // survive the rewrite.
    const unsigned flags = pugi::parse_default | pugi::parse_ws_pcdata;
    if (prototypeMeta.isEmpty()
        || !document.load_buffer(
            prototypeMeta.constData(), size_t(prototypeMeta.size()), flags, pugi::encoding_utf8))
        return EmptyDocument::meta();
    pugi::xml_node meta = document.document_element().child("office:meta");
    if (!OdfXml::is(document.document_element(), "office:document-meta") || !meta)
        return EmptyDocument::meta();
    meta.remove_child("meta:document-statistic");
    pugi::xml_node generator = meta.child("meta:generator");
    if (!generator)
        generator = meta.prepend_child("meta:generator");
    while (generator.first_child())
        generator.remove_child(generator.first_child());
    generator.append_child(pugi::node_pcdata).set_value("Plicora");
    return OdfXml::serialize(document);
}

} // namespace DocumentInformation
