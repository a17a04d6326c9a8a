#pragma once

#include <QStringView>

struct sqlite3;

// The two extras every connection on an archive snapshot carries:
//   plicora_prefix(text, prefix)  1 when text begins with prefix, ignoring
//                                 letter case; no character is a wildcard
//   COLLATE PLICORA               letter case ignored, accented letters with
//                                 their base letters, then a stable tie-break
// Returns false when SQLite refuses to register them.
bool registerSqlExtensions(sqlite3 *db);

// The order of COLLATE PLICORA: negative, zero (identical texts only) or positive.
int plicoraCompare(QStringView a, QStringView b);

bool plicoraStartsWith(QStringView text, QStringView prefix);
