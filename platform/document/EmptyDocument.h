#pragma once

#include <QByteArray>

// The parts of a new, empty text document: default styles, an A4 page
// style "Standard", no text.
namespace EmptyDocument {

QByteArray content();
QByteArray styles();
QByteArray meta();

} // namespace EmptyDocument
