#pragma once

#include <QString>

// Where the program keeps its files. The program folder is the folder of the
// executable; tests point it elsewhere so they never write beside the binaries.
namespace AppPaths {

// The program folder, without a trailing slash.
QString programFolder();
void setProgramFolder(const QString &folder);

// A file inside the program folder.
QString inProgramFolder(const QString &fileName);

// Per-user cache folder for Plicora (created on demand).
QString cacheFolder();

} // namespace AppPaths
