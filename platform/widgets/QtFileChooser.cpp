#include "platform/widgets/QtFileChooser.h"

#include <QFileDialog>

QtFileChooser::QtFileChooser(QWidget *owner)
    : m_owner(owner)
{
}

QString QtFileChooser::openFile(const QString &title, const QString &initialFolder, const QStringList &filters)
{
    QFileDialog dialog(m_owner, title, initialFolder);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    // The typed name need not name an existing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtFileChooser::saveFile(const QString &title, const QString &suggestedPath, const QStringList &filters)
{
    QFileDialog dialog(m_owner, title);
    dialog.selectFile(suggestedPath);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
