#pragma once

#include <pugixml.hpp>

// Fields of a letter that the office would fill from the merged document
// rather than from the prototype: the file name and path would name the
// temporary file the letters were saved as.
namespace LetterFields {

// Fixes every file-name field under the node to what it showed in the
// prototype.
void keepPrototypeFileName(pugi::xml_node node);

} // namespace LetterFields
