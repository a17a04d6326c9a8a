/*
 * Builds the XML of a new text document's content, styles and meta parts as fixed UTF-8 strings.
 * content() and styles() share the font declaration and the namespace list, so both parts name the
 * same font in the same way. Each call returns a new array with the same bytes.
 */
#include "platform/document/EmptyDocument.h"

#include "platform/document/OdfNamespaces.h"

namespace EmptyDocument {

namespace {

// The default paragraph style in styles() refers to this face by its style:name, so the two names
// must stay equal.
const char FontFaces[] = R"(<office:font-face-decls><style:font-face style:name="Liberation Serif")"
                         R"( svg:font-family="'Liberation Serif'" style:font-family-generic="roman")"
                         R"( style:font-pitch="variable"/></office:font-face-decls>)";

} // namespace

QByteArray content()
{
    // The QByteArray comes first so that + joins text; two bare literals cannot be added. The body
    // holds the caption sequence declarations but no paragraph.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)") + OdfNamespaces
        + R"( office:version="1.3">)" + FontFaces
        + R"(<office:automatic-styles/><office:body><office:text><text:sequence-decls>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Illustration"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Table"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Text"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Drawing"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Figure"/>)"
          R"(</text:sequence-decls></office:text></office:body></office:document-content>)";
}

QByteArray styles()
{
    // The page style finds its layout by the name pm1, so both places must change together. The
    // 2cm margins leave a text area 17.001cm wide and 25.7cm high.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles)") + OdfNamespaces
        + R"( office:version="1.3">)" + FontFaces
        + R"(<office:styles><style:default-style style:family="paragraph">)"
          R"(<style:paragraph-properties style:writing-mode="page"/>)"
          R"(<style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt")"
          R"( fo:language="it" fo:country="IT"/></style:default-style>)"
          R"(<style:style style:name="Standard" style:family="paragraph" style:class="text"/>)"
          R"(</office:styles><office:automatic-styles><style:page-layout style:name="pm1">)"
          R"(<style:page-layout-properties fo:page-width="21.001cm" fo:page-height="29.7cm")"
          R"( style:print-orientation="portrait" fo:margin-top="2cm" fo:margin-bottom="2cm")"
          R"( fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>)"
          R"(<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/>)"
          R"(</office:master-styles></office:document-styles>)";
}

QByteArray meta()
{
    // Declares just the two namespaces this part uses, so it needs neither OdfNamespaces nor any
    // joining.
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-meta)"
           R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
           R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.3">)"
           R"(<office:meta><meta:generator>Plicora</meta:generator></office:meta></office:document-meta>)";
}

} // namespace EmptyDocument
