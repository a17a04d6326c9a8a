#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder that a later run can tell from one in use. The folder
// is locked for as long as the object lives, and the system drops the lock
// however the process ends, so a folder nobody locks was left by a run that
// was killed before it could remove it.
class WorkFolder
{
public:
    // Creates a new folder `parent`/`prefix`XXXXXX; see isValid().
    WorkFolder(const QString &parent, const QString &prefix);
    // Removes the folder and everything in it.
    ~WorkFolder();

    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return m_lock >= 0; }
    QString path() const { return m_dir.path(); }

    // Removes the folders `parent`/`prefix`* that no run holds. A folder
    // changed less than a minute ago is left alone: its maker may be about
    // to lock it. Never follows a link; never throws.
    static void removeStale(const QString &parent, const QString &prefix);

private:
    QTemporaryDir m_dir;
    int m_lock = -1;
};
