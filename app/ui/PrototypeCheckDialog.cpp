/*
 * Builds the whole dialog in the constructor: a sentence that counts the suspects, a list with a
 * row for each, and buttons that depend on the purpose. The suspects become text at once and are
 * not kept, so the dialog shows the check as it stood then. The answer reaches the caller as the
 * dialog's result, which the buttons make Accepted only through "Continua".
 */
#include "app/ui/PrototypeCheckDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PrototypeCheckDialog::PrototypeCheckDialog(
    const QList<MarkerSuspect> &suspects, Purpose purpose, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PrototypeCheckDialog"));
    setWindowTitle(QStringLiteral("Controlla prototipo"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("LabelSospetti"));
    intro->setWordWrap(true);
    // The parentheses make the closing words follow both forms. One suspect gets the singular
    // without a number, three give "ci sono 3 marcatori".
    intro->setText((suspects.size() == 1
                           ? QStringLiteral("Nel prototipo c'è un marcatore che sembra scritto male:")
                           : QStringLiteral("Nel prototipo ci sono %1 marcatori che sembrano scritti male:")
                                 .arg(suspects.size()))
        + QStringLiteral(" nelle lettere resterebbero così come sono scritti."));
    layout->addWidget(intro);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListSospetti"));
    for (const MarkerSuspect &suspect : suspects)
        m_list->addItem(suspect.line());
    m_list->setMinimumWidth(560);
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(this);
    if (purpose == Purpose::BeforeRun) {
        auto *next = buttons->addButton(QStringLiteral("Continua"), QDialogButtonBox::AcceptRole);
        next->setObjectName(QStringLiteral("CmdContinua"));
        auto *cancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("CmdAnnulla"));
        // Going on despite the list is the choice to make on purpose.
        cancel->setDefault(true);
        // With the focus here as well, Space cancels just as Enter does, and the list does not
        // take the keyboard first.
        cancel->setFocus();
    } else {
        // The reject role keeps closing the plain list from counting as consent.
        auto *close = buttons->addButton(QStringLiteral("Chiudi"), QDialogButtonBox::RejectRole);
        close->setObjectName(QStringLiteral("CmdChiudi"));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
