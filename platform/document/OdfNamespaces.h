#pragma once

// The namespace declarations of the ODF documents we write from scratch,
// ready to follow a root element's name.
inline constexpr char OdfNamespaces[]
    = R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
      R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
      R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
      R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
      R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
      R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
      R"( xmlns:xlink="http://www.w3.org/1999/xlink")"
      R"( xmlns:dc="http://purl.org/dc/elements/1.1/")"
      R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0")"
      R"( xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0")"
      R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
      R"( xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0")"
      R"( xmlns:officeooo="http://openoffice.org/2009/office")"
      R"( xmlns:field="urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0")";
