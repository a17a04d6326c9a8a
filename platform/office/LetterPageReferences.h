#pragma once

// Part of the office library's UNO side: include only from its sources.

#include <com/sun/star/frame/XModel.hpp>

// A page reference of a merged letter reads the page of its target within
// the letter through a text variable set at the letter's start (see
// LetterNumbering::restartInLetter); the engine writes the page the
// prototype showed. Once the office has laid the document out, this sets
// the page each target is really on, counted from its letter's first page.
namespace LetterPageReferences {

// Does nothing for a document without such references. Throws
// uno::Exception when the office fails.
void update(const css::uno::Reference<css::frame::XModel> &document);

} // namespace LetterPageReferences
