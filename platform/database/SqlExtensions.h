#pragma once

#include <QStringView>

struct sqlite3;

// The extras every connection on an archive snapshot carries:
//   plicora_prefix(text, prefix)  1 when text begins with prefix as NamePrefix
//                                 matches names (case, accents and apostrophes
//                                 ignored); no character is a wildcard
//   COLLATE PLICORA               letter case ignored, accented letters with
//                                 their base letters, then a stable tie-break
//   COLLATE PLICORA_NOCASE        equal when only letter case differs, in any
//                                 alphabet, as the archive's engine compares
// Returns false when SQLite refuses to register them.
bool registerSqlExtensions(sqlite3 *db);

// The order of COLLATE PLICORA: negative, zero (identical texts only) or positive.
int plicoraCompare(QStringView a, QStringView b);
