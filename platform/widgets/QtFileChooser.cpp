#include "platform/widgets/QtFileChooser.h"

#include <QFileDialog>

namespace {

// The dialog with `filters`, the first in force; the chosen path or empty.
QString ask(QFileDialog &dialog, const QStringList &filters, QFileDialog::AcceptMode mode)
{
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    // The typed name need not name an existing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(mode);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QtFileChooser::QtFileChooser(QWidget *owner)
    : m_owner(owner)
{
}

QString QtFileChooser::openFile(
    const QString &title, const QString &initialFolder, const QStringList &filters)
{
    QFileDialog dialog(m_owner, title, initialFolder);
    return ask(dialog, filters, QFileDialog::AcceptOpen);
}

QString QtFileChooser::saveFile(
    const QString &title, const QString &suggestedPath, const QStringList &filters)
{
    QFileDialog dialog(m_owner, title);
    dialog.selectFile(suggestedPath);
    return ask(dialog, filters, QFileDialog::AcceptSave);
}
