#pragma once

// Part of the office library's UNO side: include only from its sources.

#include <QList>
#include <com/sun/star/frame/XModel.hpp>

// A merged document carries each letter's page count in a text variable set
// at the letter's start (see LetterNumbering); the engine writes what the
// prototype had, since only the office knows where pages end. Once the
// office has laid the document out, this sets every letter's real count.
namespace LetterPageCounts {

// Whether `document` prints the blank pages the office puts in by itself
// (to start a page on the right or left side), and so keeps them in a PDF:
// its own print setting, yes unless it says otherwise. Throws
// uno::Exception when the office fails.
bool printsBlankPages(const css::uno::Reference<css::frame::XModel> &document);

// Sets each letter's page count from the layout of `document`: the pages
// it prints, a blank page the office put in counting only where blank
// pages print. Does nothing for a document without letters. Throws
// uno::Exception when the office fails.
void update(const css::uno::Reference<css::frame::XModel> &document);

// The page each letter of `document` starts on as printed (1-based, in
// order; blank pages that do not print are not counted), found by the
// page number restart that marks every letter's start. Throws
// uno::Exception when the office fails.
QList<int> letterStartPages(const css::uno::Reference<css::frame::XModel> &document);

} // namespace LetterPageCounts
