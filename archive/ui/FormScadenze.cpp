/*
 * Asks for a span of days and looks up, through the finder passed in, the recipients due within
 * it. The search runs once on opening and again when either day changes, so the count shown and
 * the Aggiungi button follow the dates. m_found holds the result of the latest search, and the
 * button is enabled only while it has rows.
 */
#include "archive/ui/FormScadenze.h"

#include "platform/core/Clock.h"
#include "platform/database/DatabaseError.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

QDateEdit *dayEdit(const QString &name, const QDate &day, QWidget *parent)
{
    auto *edit = new QDateEdit(day, parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    // Day first, as the rest of the program writes dates, whatever the system.
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

QString foundText(qsizetype clients)
{
    if (clients == 0)
        return QStringLiteral("Nessun cliente trovato");
    if (clients == 1)
        return QStringLiteral("1 cliente trovato");
    return QStringLiteral("%1 clienti trovati").arg(clients);
}

} // namespace

FormScadenze::FormScadenze(const Clock &clock, Finder find, QWidget *parent)
    : QDialog(parent)
    , m_find(std::move(find))
{
    setWindowTitle(QStringLiteral("Manutenzioni in scadenza"));
    // Read once, so both days start from the same date: opened on 1 March, the span runs to 31
    // March.
    const QDate today = clock.now().date();
    m_textDal = dayEdit(QStringLiteral("TextDal"), today, this);
    m_textAl = dayEdit(QStringLiteral("TextAl"), today.addDays(30), this);
    m_labelTrovati = new QLabel(this);
    m_labelTrovati->setObjectName(QStringLiteral("LabelTrovati"));

    auto *buttons = new QDialogButtonBox(this);
    m_cmdAggiungi = buttons->addButton(QStringLiteral("Aggiungi"), QDialogButtonBox::AcceptRole);
    m_cmdAggiungi->setObjectName(QStringLiteral("CmdAggiungi"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CmdAnnulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *days = new QFormLayout;
    days->addRow(QStringLiteral("Dal"), m_textDal);
    days->addRow(QStringLiteral("Al"), m_textAl);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(days);
    layout->addWidget(m_labelTrovati);
    layout->addWidget(buttons);

    // Connected only now because search writes to the label and the button; the first search is
    // therefore called by hand.
    connect(m_textDal, &QDateEdit::dateChanged, this, &FormScadenze::search);
    connect(m_textAl, &QDateEdit::dateChanged, this, &FormScadenze::search);
    search();
}

void FormScadenze::search()
{
    // Emptied first, so a failed search or a reversed span leaves no rows from the earlier dates.
    m_found.clear();
    try {
        // Equal days are a span of one day; a first day after the last finds nothing, and the
        // finder is not called.
        if (m_textDal->date() <= m_textAl->date())
            m_found = m_find({ m_textDal->date(), m_textAl->date() });
    } catch (const DatabaseError &e) {
        m_labelTrovati->setText(QStringLiteral("Impossibile leggere l'archivio dei clienti"));
        m_labelTrovati->setToolTip(e.description());
        m_cmdAggiungi->setEnabled(false);
        return;
    }
    // A client may have several rows due: three rows for two clients show "2 clienti trovati",
    // while m_found keeps all three.
    QSet<ClientId> clients;
    for (const Recipient &row : std::as_const(m_found))
        clients.insert(row.clientId);
    m_labelTrovati->setText(foundText(clients.size()));
    m_labelTrovati->setToolTip({});
    m_cmdAggiungi->setEnabled(!m_found.isEmpty());
}
