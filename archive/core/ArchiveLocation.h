#pragma once

#include <QString>

class FileChooser;
class MessageBoxService;

// Finds the client archive before the main window appears: Info.ini first
// (in the program folder, or in the user's data folder when the program
// folder is not writable), then off.mdb in the program folder, in the user's
// data folder and in the Wine drive, then an installed program's demo archive
// (used, never stored unless chosen from the window), then the user.
class ArchiveLocation
{
public:
    ArchiveLocation(FileChooser &files, MessageBoxService &messages);

    // The archive path; empty when none could be had, after the message has
    // been shown: the program must then end.
    QString TrovaDatabase();
    QString CaricaDatabase() const;
    QString RicercaDatabase();
    void SalvaDatabase(const QString &path) const;

    // The user picks another archive in the same dialog as at start-up; the
    // chosen one, the demo too, is stored in Info.ini. Empty when the user
    // cancelled.
    QString chooseArchive();

    // True when `path` is the installed program's demo archive.
    static bool isDemo(const QString &path);

    // "c:\program files\contabra\off.mdb" as it lies in the user's Wine drive,
    // folder names matched ignoring case; empty when there is no such file.
    static QString wineDefaultLocation();

    // The demo archive of an installed program; empty when there is none.
    static QString demoArchive();

    static QString productList();
    static QString iniPath();

private:
    QString askUser();

    FileChooser &m_files;
    MessageBoxService &m_messages;
};
