#pragma once

// How the client list compares letters, shared by its sort order and its
// name search: a letter counts as its base letter without case or accent.
namespace LetterFolding {

// The letter a UTF-16 unit is compared as: its canonical decomposition's
// first character (à → a, Ç → c), case-folded. Surrogates stay as they are.
char16_t baseLetter(char16_t c);

// A combining accent (U+0300 on) that belongs to the letter before it.
bool isCombiningMark(char16_t c);

// Characters written for an apostrophe: ' ’ ‘ ʼ ` ´.
bool isApostrophe(char16_t c);

} // namespace LetterFolding
