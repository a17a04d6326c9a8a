#include "archive/ui/FormScadenze.h"

#include "platform/core/Clock.h"
#include "platform/database/DatabaseError.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace {

// A day is typed as text and taken as typed: a date editor's fixed-width
// sections would refuse a digit typed into a full section and keep the old
// day. Day first, as the rest of the program writes dates, whatever the system.
QLineEdit *dayEdit(const QString &name, const QDate &day, QWidget *parent)
{
    auto *edit = new QLineEdit(day.toString(QStringLiteral("dd/MM/yyyy")), parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
    edit->setToolTip(QStringLiteral("Giorno come gg/mm/aaaa"));
    return edit;
}

// The first click into a day selects it whole, as Tab does, so that what
// is typed next replaces it; later clicks place the cursor as usual.
class SelectOnFirstClick : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = static_cast<QLineEdit *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            m_clickedSinceFocus = false;
            break;
        case QEvent::KeyPress:
            m_clickedSinceFocus = true;
            break;
        case QEvent::MouseButtonRelease:
            if (!m_clickedSinceFocus && !edit->hasSelectedText())
                edit->selectAll();
            m_clickedSinceFocus = true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool m_clickedSinceFocus = false;
};

// Each due piece becomes a letter of its own, so a client with two due
// pieces gets two: say so when the letters outnumber the clients.
QString foundText(qsizetype clients, qsizetype letters)
{
    if (clients == 0)
        return QStringLiteral("Nessun cliente trovato");
    const QString found = clients == 1 ? QStringLiteral("1 cliente trovato")
                                       : QStringLiteral("%1 clienti trovati").arg(clients);
    if (letters == clients)
        return found;
    return QStringLiteral("%1, %2 lettere").arg(found).arg(letters);
}

// Why `text` is no day, in Italian: a day that does not exist is told as
// such, not asked in the form it already has; empty when it is one.
QString dayProblem(const QString &text)
{
    if (RecipientSelection::parseDay(text))
        return {};
    static const QRegularExpression shaped(
        QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4}$|^\\d{4}-\\d{2}-\\d{2}$"));
    if (shaped.match(text).hasMatch())
        return QStringLiteral("Il giorno %1 non esiste").arg(text);
    return QStringLiteral("Scrivere i giorni come gg/mm/aaaa");
}

} // namespace

FormScadenze::FormScadenze(const Clock &clock, Finder find, QWidget *parent)
    : QDialog(parent)
    , m_find(std::move(find))
{
    setWindowTitle(QStringLiteral("Manutenzioni in scadenza"));
    const QDate today = clock.now().date();
    m_textDal = dayEdit(QStringLiteral("TextDal"), today, this);
    m_textAl = dayEdit(QStringLiteral("TextAl"), today.addDays(30), this);
    m_textDal->installEventFilter(new SelectOnFirstClick(m_textDal));
    m_textAl->installEventFilter(new SelectOnFirstClick(m_textAl));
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

    connect(m_textDal, &QLineEdit::textChanged, this, &FormScadenze::search);
    connect(m_textAl, &QLineEdit::textChanged, this, &FormScadenze::search);
    search();
}

void FormScadenze::search()
{
    m_found.clear();
    const std::optional<QDate> from = RecipientSelection::parseDay(m_textDal->text().trimmed());
    const std::optional<QDate> to = RecipientSelection::parseDay(m_textAl->text().trimmed());
    QString problem = dayProblem(m_textDal->text().trimmed());
    if (problem.isEmpty())
        problem = dayProblem(m_textAl->text().trimmed());
    if (problem.isEmpty() && *from > *to)
        problem = QStringLiteral("Il giorno \"Dal\" viene dopo il giorno \"Al\": scambiarli");
    if (!problem.isEmpty()) {
        m_labelTrovati->setText(problem);
        m_labelTrovati->setToolTip({});
        m_cmdAggiungi->setEnabled(false);
        return;
    }
    try {
        m_found = m_find({ *from, *to });
    } catch (const DatabaseError &e) {
        m_labelTrovati->setText(QStringLiteral("Impossibile leggere l'archivio dei clienti"));
        m_labelTrovati->setToolTip(e.description());
        m_cmdAggiungi->setEnabled(false);
        return;
    }
    QSet<ClientId> clients;
    for (const Recipient &row : std::as_const(m_found))
        clients.insert(row.clientId);
    m_labelTrovati->setText(foundText(clients.size(), m_found.size()));
    m_labelTrovati->setToolTip({});
    m_cmdAggiungi->setEnabled(!m_found.isEmpty());
}
