#pragma once

#include <QString>

// Where the program keeps its files. The program folder is the folder of the
// executable; tests point it elsewhere so they never write beside the binaries.
//
// A program run from its build folder keeps everything in the program folder.
// An installed one (bin/ beside share/plicora/) has the files it comes with
// under share/plicora/ and its helper programs under libexec/plicora/, and
// keeps what it writes in the user's data folder.
namespace AppPaths {

// The program folder, without a trailing slash.
QString programFolder();
void setProgramFolder(const QString &folder);

// A file inside the program folder.
QString inProgramFolder(const QString &fileName);

// <prefix>/share/plicora of an installed program, found relative to the
// program folder; empty when the program does not run from an installed tree.
QString installedDataFolder();

// The folder holding the files that come with the program (the demo archive
// off.mdb, the examples/ folder): installedDataFolder(), else the program
// folder.
QString bundledFilesFolder();

// The folder of the helper programs: <prefix>/libexec/plicora relative to the
// program folder (it need not exist).
QString helperFolder();

// The user's data folder (QStandardPaths::AppDataLocation, which follows the
// application name), created on demand.
QString userDataFolder();

// The folder for Info.ini and Log.txt: the program folder when this user can
// write there and it is not an installed program's, else userDataFolder().
QString dataFolder();
QString inDataFolder(const QString &fileName);

// Per-user cache folder for Plicora (created on demand).
QString cacheFolder();

} // namespace AppPaths
