/*
 * Builds a form from the stored fax settings and writes them back only when the values in the
 * fields pass the checks in accept. settings turns the fields into a FaxSettings, and accept calls
 * it once, so what is checked is also what is saved. Cancelling goes through reject and leaves the
 * store as it was.
 */
#include "app/ui/FaxSettingsDialog.h"

#include "merge/fax/FaxGatewayChannel.h"
#include "merge/fax/FaxNumber.h"
#include "platform/core/MessageBoxService.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString title = QStringLiteral("Impostazioni fax");

// The parent owns the field. The placeholder is only drawn while the field is empty and never
// becomes its text, so an untouched gateway still reads as empty in settings.
QLineEdit *field(QWidget *parent, const char *name, const QString &text, const QString &placeholder = {})
{
    auto *made = new QLineEdit(text, parent);
    made->setObjectName(QLatin1String(name));
    made->setPlaceholderText(placeholder);
    return made;
}

} // namespace

FaxSettingsDialog::FaxSettingsDialog(SettingsStore &settings, MessageBoxService &messages, QWidget *parent)
    : QDialog(parent)
    , m_store(settings)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("FaxSettingsDialog"));
    setWindowTitle(title);
    const FaxSettings kept = FaxSettings::load(m_store);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("Con un gateway indicato i fax partono per e-mail al gateway; "
                                           "altrimenti vanno alla coda fax di CUPS."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    m_gateway = field(this, "TextGateway", kept.gateway, QStringLiteral("{cifre}@fax.esempio.it"));
    m_gateway->setToolTip(
        QStringLiteral("{e164}: +390832123456, {cifre}: 390832123456, {nazionale}: 0832123456"));
    form->addRow(QStringLiteral("Indirizzo del gateway:"), m_gateway);
    m_subject = field(this, "TextOggettoFax", kept.subject, QStringLiteral("(il nome del prototipo)"));
    form->addRow(QStringLiteral("Oggetto per il gateway:"), m_subject);
    m_server = field(this, "TextServerFax", kept.server, QStringLiteral("(quello della posta)"));
    form->addRow(QStringLiteral("Server del gateway:"), m_server);
    m_user = field(this, "TextUtenteFax", kept.user, QStringLiteral("(quello della posta)"));
    form->addRow(QStringLiteral("Utente del gateway:"), m_user);
    m_queue = field(this, "TextCodaFax", kept.queue);
    form->addRow(QStringLiteral("Coda fax di CUPS:"), m_queue);
    m_numberOption = field(this, "TextOpzioneNumero", kept.numberOption);
    form->addRow(QStringLiteral("Opzione del numero:"), m_numberOption);
    m_region = field(this, "TextRegione", kept.region);
    m_region->setToolTip(QStringLiteral("Dove si compongono i numeri senza +: IT, CH, SM..."));
    form->addRow(QStringLiteral("Regione dei numeri:"), m_region);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Salva"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("CmdSalva"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    // QDialog::accept is virtual, so this connection reaches the override below and "Salva" runs
    // the checks before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

FaxSettings FaxSettingsDialog::settings() const
{
    FaxSettings settings;
    settings.gateway = m_gateway->text().trimmed();
    // Kept exactly as typed, spaces included, unlike the fields around it.
    settings.subject = m_subject->text();
    settings.server = m_server->text().trimmed();
    settings.user = m_user->text().trimmed();
    settings.queue = m_queue->text().trimmed();
    // An emptied field gives the value a new FaxSettings starts with, not the one loaded from the
    // store.
    if (const QString option = m_numberOption->text().trimmed(); !option.isEmpty())
        settings.numberOption = option;
    // Put in upper case before the check and the save: "it" becomes "IT". An empty region falls
    // back like the option above.
    if (const QString region = m_region->text().trimmed().toUpper(); !region.isEmpty())
        settings.region = region;
    return settings;
}

void FaxSettingsDialog::accept()
{
    const FaxSettings given = settings();
    QString problem;
    // No gateway is a valid answer and skips the pattern check. Each later check runs only while
    // problem is empty, so one message names the first fault found.
    if (!given.gateway.isEmpty())
        problem = FaxGatewayChannel::patternProblem(given.gateway);
    if (problem.isEmpty() && !FaxNumber::isKnownRegion(given.region))
        problem = QStringLiteral("Regione dei numeri non valida: \"%1\" (per esempio IT)").arg(given.region);
    // settings has trimmed the ends, so this finds inner spaces: " numero " passes, "numero fax"
    // does not.
    if (problem.isEmpty() && given.numberOption.contains(QLatin1Char(' ')))
        problem = QStringLiteral("Il nome dell'opzione del numero non può contenere spazi");
    if (!problem.isEmpty()) {
        // Returning before QDialog::accept keeps the dialog open, with the fields as typed.
        m_messages.show(MessageBoxService::Icon::Exclamation, title, problem);
        return;
    }
    given.save(m_store);
    QDialog::accept();
}
