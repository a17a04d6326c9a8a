#pragma once

#include <QString>
#include <QStringList>

// The open-file dialog. Filters are Qt name filters such as
// "Documento (*.doc)"; the first one is in force. Returns the chosen file's
// full path, or an empty text when the user cancels.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    virtual QString openFile(const QString &title, const QString &initialFolder, const QStringList &filters)
        = 0;
    // The save-file dialog, proposing `suggestedPath`; asks before a file
    // is replaced. The chosen path, or an empty text when the user cancels
    // (as a chooser that cannot ask does).
    virtual QString saveFile(
        const QString & /*title*/, const QString & /*suggestedPath*/, const QStringList & /*filters*/)
    {
        return {};
    }
};
