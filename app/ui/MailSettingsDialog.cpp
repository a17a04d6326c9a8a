/*
 * Builds the form in which the outgoing mail settings are edited, tested and saved. fill() copies
 * the stored settings into the widgets once; from then on the widgets hold the edited values, and
 * settings() and server() read them afresh for a test, a sign-in or a save. A test that lacks a
 * token goes from tryServer() to signIn(), then signedIn() and back to tryServer(), which runs the
 * login on a worker thread. m_signingIn is set just while a browser sign-in is pending. The
 * settings are written in accept() alone, while a sign-in hands its client secret and tokens to
 * the session tokens at once.
 */
#include "app/ui/MailSettingsDialog.h"

#include "app/core/MailServerUrl.h"
#include "app/core/MailSettingsCheck.h"
#include "app/core/SessionPasswords.h"
#include "app/core/SessionTokens.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageBoxService.h"
#include "platform/mail/MailServer.h"
#include "platform/mail/SmtpTransport.h"
#include "platform/oauth/OAuthSignIn.h"
#include "platform/widgets/HelpKey.h"
#include "platform/widgets/TallEnough.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <chrono>
#include <memory>

namespace {

// How long the browser has for the user to sign in.
constexpr std::chrono::minutes signInTime(5);

} // namespace

// The widgets must exist before fill() and loginChanged() run at the end, as both reach into them.
// The struct is copied, but the objects it points to have to outlive the dialog. settings and
// passwords are used already here, files and messages later without a test, so none of these may
// be null; tokens and browser may be, and signIn() then answers with a message.
MailSettingsDialog::MailSettingsDialog(Services services, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("MailSettingsDialog"));
    setWindowTitle(QStringLiteral("Impostazioni posta"));
    auto *form = new QFormLayout(this);
    m_form = form;
    // Grows with what it is told to show (a test's outcome, the password's
    // note) rather than clipping it or letting rows overlap.
    new TallEnough(*this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto field = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };

    m_host = field("TextServer");
    m_host->setPlaceholderText(QStringLiteral("smtp.esempio.it"));
    m_host->setMinimumWidth(340); // the column of fields, and the notes under them, this wide
    form->addRow(QStringLiteral("Server di posta in uscita:"), m_host);
    m_security = new QComboBox(this);
    m_security->setObjectName(QStringLiteral("ComboSicurezza"));
    // Index 0 is TLS and index 1 STARTTLS; fill(), settings() and securityChanged() all rely on
    // this order.
    m_security->addItems({ QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS") });
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("TextPorta"));
    // Port 0 cannot be entered, so settings() yields a number from 1 to 65535.
    m_port->setRange(1, 65535);
    auto *connection = new QHBoxLayout;
    connection->addWidget(m_security);
    connection->addWidget(new QLabel(QStringLiteral("Porta:"), this));
    connection->addWidget(m_port);
    form->addRow(QStringLiteral("Sicurezza:"), connection);

    m_login = new QComboBox(this);
    m_login->setObjectName(QStringLiteral("ComboAccesso"));
    // In the order of MailSettings::Login.
    m_login->addItems({ QStringLiteral("Password"), QStringLiteral("Microsoft 365"), QStringLiteral("Google"),
        QStringLiteral("Altro provider OAuth2") });
    form->addRow(QStringLiteral("Accesso:"), m_login);
    m_user = field("TextUtente");
    form->addRow(QStringLiteral("Utente:"), m_user);
    m_tenant = field("TextTenant");
    m_tenant->setPlaceholderText(QStringLiteral("common"));
    form->addRow(QStringLiteral("Tenant (Microsoft 365):"), m_tenant);
    m_clientId = field("TextIdApplicazione");
    form->addRow(QStringLiteral("Id applicazione (client id):"), m_clientId);
    m_clientSecret = field("TextClientSecret");
    m_clientSecret->setEchoMode(QLineEdit::Password);
    // The field is not filled from what is stored: empty means "leave the secret as it is", and
    // just a non-empty text is handed on by signIn() and accept().
    m_clientSecret->setPlaceholderText(QStringLiteral("(invariato)"));
    form->addRow(QStringLiteral("Client secret (Google):"), m_clientSecret);
    m_authorizeUrl = field("TextUrlAutorizzazione");
    m_authorizeUrl->setPlaceholderText(QStringLiteral("https://..."));
    form->addRow(QStringLiteral("Indirizzo di autorizzazione:"), m_authorizeUrl);
    m_tokenUrl = field("TextUrlToken");
    m_tokenUrl->setPlaceholderText(QStringLiteral("https://..."));
    form->addRow(QStringLiteral("Indirizzo del token:"), m_tokenUrl);
    m_scopes = field("TextAmbiti");
    form->addRow(QStringLiteral("Ambiti:"), m_scopes);
    m_signIn = new QPushButton(QStringLiteral("Accedi..."), this);
    m_signIn->setObjectName(QStringLiteral("CmdAccedi"));
    // Push buttons in a QDialog are autoDefault unless told otherwise, and could then take the
    // Enter key meant for the dialog's default button.
    m_signIn->setAutoDefault(false);
    form->addRow(m_signIn);
    m_signInNote = new QLabel(this);
    m_signInNote->setObjectName(QStringLiteral("LabelAccesso"));
    m_signInNote->setWordWrap(true);
    // A QLabel guesses by itself whether its text is markup. Errors and notices from the sign-in
    // land here, so they are shown literally.
    m_signInNote->setTextFormat(Qt::PlainText);
    form->addRow(m_signInNote);
    m_password = field("TextPassword");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password:"), m_password);
    m_passwordNote = new QLabel(this);
    m_passwordNote->setObjectName(QStringLiteral("LabelPassword"));
    m_passwordNote->setWordWrap(true);
    form->addRow(m_passwordNote);

    m_senderName = field("TextNomeMittente");
    form->addRow(QStringLiteral("Nome del mittente:"), m_senderName);
    m_senderAddress = field("TextIndirizzoMittente");
    form->addRow(QStringLiteral("Indirizzo del mittente:"), m_senderAddress);
    m_replyTo = field("TextRispondiA");
    form->addRow(QStringLiteral("Rispondi a (facoltativo):"), m_replyTo);

    m_perMinute = new QSpinBox(this);
    m_perMinute->setObjectName(QStringLiteral("SpinMessaggiAlMinuto"));
    m_perMinute->setRange(0, 10000);
    // A spin box shows this text in place of its minimum, so 0 reads as "no limit" and is stored
    // as 0.
    m_perMinute->setSpecialValueText(QStringLiteral("nessun limite"));
    form->addRow(QStringLiteral("Messaggi al minuto:"), m_perMinute);
    auto *pecNote
        = new QLabel(QStringLiteral("I gestori di PEC limitano i messaggi inviati: alcuni ne accettano "
                                    "6 al minuto. Oltre il limite il server rifiuta i messaggi."),
            this);
    pecNote->setWordWrap(true);
    form->addRow(pecNote);

    m_caFile = field("TextFileCA");
    m_caFile->setPlaceholderText(QStringLiteral("(solo i certificati del sistema)"));
    auto *browse = new QPushButton(QStringLiteral("Sfoglia..."), this);
    browse->setObjectName(QStringLiteral("CmdSfogliaCA"));
    browse->setAutoDefault(false);
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile);
    caRow->addWidget(browse);
    form->addRow(QStringLiteral("Certificati aggiuntivi (facoltativo):"), caRow);
    m_receiptsFolder = field("TextCartellaRicevute");
    m_receiptsFolder->setPlaceholderText(QStringLiteral("imaps://server/INBOX (stesso utente e password)"));
    form->addRow(QStringLiteral("Cartella ricevute:"), m_receiptsFolder);
    m_sentFolder = field("TextPostaInviata");
    m_sentFolder->setPlaceholderText(QStringLiteral("(nessuna copia; es. imaps://server/Sent)"));
    m_sentFolder->setToolTip(
        QStringLiteral("La cartella IMAP dove tenere una copia di ogni messaggio inviato, "
                       "con lo stesso utente e la stessa password"));
    form->addRow(QStringLiteral("Copia in Posta inviata:"), m_sentFolder);

    m_try = new QPushButton(QStringLiteral("Prova impostazioni"), this);
    m_try->setObjectName(QStringLiteral("CmdProva"));
    m_try->setAutoDefault(false);
    form->addRow(m_try);
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("LabelEsito"));
    m_outcome->setWordWrap(true);
    // Plain text here too, since the outcome of a test may carry characters that look like markup.
    m_outcome->setTextFormat(Qt::PlainText);
    form->addRow(m_outcome);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Salva"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("CmdSalva"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(HelpKey::attach(*this, m_services.viewer, QStringLiteral("impostazioni-posta")));
    bottom->addWidget(buttons, 1);
    form->addRow(bottom);

    // The widgets are filled before the connections below are made, so loading a stored security
    // or login does not set off securityChanged() or loginChanged() halfway through.
    fill(MailSettings::load(*m_services.settings));
    connect(m_security, &QComboBox::currentIndexChanged, this, &MailSettingsDialog::securityChanged);
    connect(browse, &QPushButton::clicked, this, &MailSettingsDialog::chooseCaFile);
    connect(m_try, &QPushButton::clicked, this, &MailSettingsDialog::tryServer);
    connect(m_login, &QComboBox::currentIndexChanged, this, &MailSettingsDialog::loginChanged);
    connect(m_signIn, &QPushButton::clicked, this, [this] { signIn(false); });
    // Needed even though the login was just set: no signal was connected then, and a login at
    // index 0 would not have changed the index at all. Without this call all rows would show at
    // once.
    loginChanged();
}

MailSettingsDialog::~MailSettingsDialog() = default;

// Runs once, from the constructor. It writes no secret into a field: the password and the client
// secret stay empty, and the notes and the placeholder tell the user what is held already.
void MailSettingsDialog::fill(const MailSettings &settings)
{
    const MailServerUrl server = MailServerUrl::parse(settings.server);
    m_host->setText(server.host);
    m_security->setCurrentIndex(server.security == MailServerUrl::Security::Tls ? 0 : 1);
    // With no server stored there is no port to take over, so the box starts from the default of
    // the security just selected.
    m_port->setValue(settings.server.isEmpty() ? MailServerUrl::defaultPort(server.security) : server.port);
    m_user->setText(settings.user);
    m_senderName->setText(settings.senderName);
    m_senderAddress->setText(settings.senderAddress);
    m_replyTo->setText(settings.replyTo);
    m_perMinute->setValue(settings.perMinute);
    m_caFile->setText(settings.caFile);
    // The enum value serves as the combo index, and settings() casts it back. A new login
    // therefore needs its item at the same position in the list.
    m_login->setCurrentIndex(int(settings.login));
    m_tenant->setText(settings.tenant);
    m_clientId->setText(settings.clientId);
    m_authorizeUrl->setText(settings.authorizeUrl);
    m_tokenUrl->setText(settings.tokenUrl);
    m_scopes->setText(settings.scopes);
    if (settings.usesToken()
        && m_services.passwords->inMemoryOnly(
            settings.provider().tokenUrl, PasswordSource::refreshTokenUser(settings.user)))
        m_signInNote->setText(
            QStringLiteral("L'accesso di questa sessione è solo in memoria: alla chiusura di "
                           "Plicora andrà ripetuto."));
    m_receiptsFolder->setText(settings.receiptsFolder);
    m_sentFolder->setText(settings.sentFolder);
    // "(invariata)" only where a password was saved, to be kept.
    const bool saved = !settings.server.isEmpty() && !settings.user.isEmpty()
        && m_services.passwords->password(settings.server, settings.user, nullptr);
    // The placeholder goes with the rule that an empty field keeps the old password: accept()
    // stores nothing for it, and server() looks the kept one up.
    m_password->setPlaceholderText(saved ? QStringLiteral("(invariata)") : QString());
    if (m_services.passwords->inMemoryOnly(settings.server, settings.user))
        m_passwordNote->setText(
            QStringLiteral("La password di questa sessione è solo in memoria: alla chiusura "
                           "di Plicora andrà inserita di nuovo."));
}

// Fields in hidden rows are read as well, so values typed for one login survive a switch to
// another. The password and the client secret are not part of the result; callers read those two
// fields themselves.
MailSettings MailSettingsDialog::settings() const
{
    MailServerUrl server;
    server.host = m_host->text().trimmed();
    server.port = m_port->value();
    server.security
        = m_security->currentIndex() == 0 ? MailServerUrl::Security::Tls : MailServerUrl::Security::StartTls;
    MailSettings settings;
    // Host, port and security travel as one URL string, which also serves, with the user, as the
    // key of the stored password. fill() takes it apart again with MailServerUrl::parse().
    settings.server = server.url();
    settings.user = m_user->text().trimmed();
    settings.senderName = m_senderName->text().trimmed();
    settings.senderAddress = m_senderAddress->text().trimmed();
    settings.replyTo = m_replyTo->text().trimmed();
    settings.perMinute = m_perMinute->value();
    settings.caFile = m_caFile->text().trimmed();
    settings.login = MailSettings::Login(m_login->currentIndex());
    settings.tenant = m_tenant->text().trimmed();
    settings.clientId = m_clientId->text().trimmed();
    settings.authorizeUrl = m_authorizeUrl->text().trimmed();
    settings.tokenUrl = m_tokenUrl->text().trimmed();
    // simplified() also collapses inner white space, since OAuth2 scopes are separated by single
    // spaces: "  mail   offline_access " becomes "mail offline_access".
    settings.scopes = m_scopes->text().simplified();
    settings.receiptsFolder = m_receiptsFolder->text().trimmed();
    settings.sentFolder = m_sentFolder->text().trimmed();
    return settings;
}

void MailSettingsDialog::securityChanged()
{
    // The usual port of the other security, unless the user chose one of his own.
    const int tls = MailServerUrl::defaultPort(MailServerUrl::Security::Tls);
    // Both defaults are compared, not just that of the security being left. Going from TLS to
    // STARTTLS turns the TLS default into the STARTTLS one, while a port equal to neither stays as
    // typed.
    const int startTls = MailServerUrl::defaultPort(MailServerUrl::Security::StartTls);
    if (m_port->value() == tls || m_port->value() == startTls)
        m_port->setValue(m_security->currentIndex() == 0 ? tls : startTls);
}

void MailSettingsDialog::chooseCaFile()
{
    const QString chosen
        = m_services.files->openFile(QStringLiteral("Certificati aggiuntivi"), QDir::homePath(),
            { QStringLiteral("Certificati (*.pem *.crt)"), QStringLiteral("Tutti i file (*)") });
    // An empty path means no file was chosen; the present text then stays.
    if (!chosen.isEmpty())
        m_caFile->setText(chosen);
}

// The result holds copies of the field values, so it can be passed to another thread. For a login
// by token the password is left empty, and token is null when there is no token service or it has
// no login to give; tryServer() takes that as the sign to sign in first.
MailServer MailSettingsDialog::server() const
{
    const MailSettings chosen = settings();
    if (chosen.usesToken())
        return { chosen.server, chosen.user, {}, chosen.caFile,
            m_services.tokens ? m_services.tokens->login(chosen, nullptr) : nullptr };
    // The password is taken exactly as typed, unlike the other fields, because spaces at its ends
    // may belong to it.
    MailServer server { chosen.server, chosen.user, m_password->text(), chosen.caFile };
    // Without a user there is nothing to look a password up by. If none is kept, the password
    // stays empty.
    if (server.password.isEmpty() && !server.user.isEmpty())
        server.password
            = m_services.passwords->password(server.url, server.user, nullptr).value_or(QString());
    return server;
}

void MailSettingsDialog::tryServer()
{
    // Checked before anything else, so that neither a browser nor a thread is started for a server
    // that cannot be used. The milder serverProblem() is enough here; accept() asks problem()
    // about the whole settings.
    if (const QString problem = MailSettingsCheck::serverProblem(settings()); !problem.isEmpty()) {
        m_outcome->setText(problem);
        return;
    }
    const MailServer tried = server();
    // No token yet: the test stops here, and signedIn(true) calls tryServer() again once the
    // browser sign-in has succeeded.
    if (settings().usesToken() && !tried.token) {
        signIn(true);
        return;
    }
    // Stays disabled until the thread has finished, so a second click cannot start another test
    // alongside.
    m_try->setEnabled(false);
    m_outcome->setText(QStringLiteral("Prova in corso..."));
    // The login may take its time limit; the dialog stays responsive. The
    // thread ends on its own should the dialog be closed first.
    const auto outcome = std::make_shared<SendOutcome>();
    // The thread works on its own copy of the server and touches no widget. Both lambdas share
    // ownership of the outcome, so it stays valid for the worker even if the dialog is destroyed
    // meanwhile.
    QThread *check = QThread::create([tried, outcome] { *outcome = SmtpTransport(tried).check(); });
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    // With the dialog as context object, this runs in the dialog's thread, after the worker has
    // written the outcome, and is dropped if the dialog no longer exists.
    connect(check, &QThread::finished, this, [this, outcome, byToken = bool(tried.token)] {
        m_outcome->setText(MailSettingsCheck::outcomeText(*outcome, byToken));
        m_try->setEnabled(true);
    });
    check->start();
}

// Shows the rows that the chosen login needs. setRowVisible() takes the label along with the field
// and closes the gap. Google, for example, shows the client id, the client secret and the sign-in
// rows, and hides the password, the tenant, the two addresses and the scopes.
void MailSettingsDialog::loginChanged()
{
    using Login = MailSettings::Login;
    const auto login = Login(m_login->currentIndex());
    const bool byToken = login != Login::Password;
    m_form->setRowVisible(m_password, !byToken);
    m_form->setRowVisible(m_passwordNote, !byToken);
    m_form->setRowVisible(m_tenant, login == Login::Microsoft365);
    m_form->setRowVisible(m_clientId, byToken);
    m_form->setRowVisible(m_clientSecret, login == Login::Google);
    m_form->setRowVisible(m_authorizeUrl, login == Login::OtherOAuth);
    m_form->setRowVisible(m_tokenUrl, login == Login::OtherOAuth);
    m_form->setRowVisible(m_scopes, login == Login::OtherOAuth);
    m_form->setRowVisible(m_signIn, byToken);
    m_form->setRowVisible(m_signInNote, byToken);
    m_user->setPlaceholderText(byToken ? QStringLiteral("l'indirizzo della casella") : QString());
}

// Starts the flow and returns at once; the result arrives in signedIn(). When it cannot start, the
// reason goes to the note beside the button, and both buttons stay usable.
void MailSettingsDialog::signIn(bool thenTry)
{
    // One flow at a time: m_signingIn is set from here until signedIn() or a failed start clears
    // it.
    if (m_signingIn)
        return;
    const MailSettings chosen = settings();
    if (const QString problem = MailSettingsCheck::serverProblem(chosen); !problem.isEmpty()) {
        m_signInNote->setText(problem);
        return;
    }
    if (!m_services.tokens || !m_services.browser) {
        m_signInNote->setText(QStringLiteral("L'accesso OAuth2 non è disponibile in questa finestra."));
        return;
    }
    // Handed over before provider(chosen) is asked for, so a secret typed just now is already with
    // the session tokens when the flow is built. This does not wait for "Salva".
    if (!m_clientSecret->text().isEmpty())
        m_services.tokens->keepClientSecret(chosen, m_clientSecret->text());
    // The dialog is the parent, so closing it during a sign-in destroys the flow too.
    m_signingIn = new OAuthSignIn(m_services.tokens->provider(chosen), *m_services.browser, this);
    connect(m_signingIn, &OAuthSignIn::finished, this, [this, thenTry] { signedIn(thenTry); });
    QString error;
    // After a failed start the pointer must be cleared, or the test at the top would block every
    // later attempt.
    if (!m_signingIn->start(signInTime, &error)) {
        delete m_signingIn;
        m_signingIn = nullptr;
        m_signInNote->setText(error);
        return;
    }
    m_signIn->setEnabled(false);
    m_try->setEnabled(false);
    // The minutes are written out in the text; keep them in step with signInTime.
    m_signInNote->setText(QStringLiteral("Accesso in corso nel browser: completarlo entro 5 minuti."));
}

void MailSettingsDialog::signedIn(bool thenTry)
{
    // The member is cleared first, because tryServer() at the end may call signIn() again, which
    // returns at once while a flow is set.
    OAuthSignIn *flow = m_signingIn;
    m_signingIn = nullptr;
    // This runs inside a signal of the flow itself, so it must not be deleted on the spot.
    // deleteLater() waits for the event loop, and flow can still be read below.
    flow->deleteLater();
    m_signIn->setEnabled(true);
    m_try->setEnabled(true);
    if (!flow->succeeded()) {
        m_signInNote->setText(flow->error());
        if (thenTry)
            m_outcome->setText(QStringLiteral("Prova non eseguita: accesso non riuscito."));
        return;
    }
    const MailSettings chosen = settings();
    // The tokens are handed over before tryServer() runs, as server() asks the same service for
    // the login. A notice that comes back is appended to the success message.
    const QString notice = m_services.tokens->signedIn(chosen, flow->tokens());
    const QString done = QStringLiteral("Accesso riuscito come %1.").arg(chosen.user);
    m_signInNote->setText(notice.isEmpty() ? done : done + QLatin1Char(' ') + notice);
    if (thenTry)
        tryServer();
}

// Each early return leaves the dialog open with the reason in the outcome label. The base accept()
// comes last because it closes the dialog with a positive result.
void MailSettingsDialog::accept()
{
    const MailSettings chosen = settings();
    // Settings that could not send anything are not kept; none at all may be.
    if (const QString problem = MailSettingsCheck::problem(chosen);
        !problem.isEmpty() && !chosen.server.isEmpty()) {
        m_outcome->setText(problem);
        return;
    }
    chosen.save(*m_services.settings);
    if (chosen.usesToken() && !m_clientSecret->text().isEmpty() && m_services.tokens)
        m_services.tokens->keepClientSecret(chosen, m_clientSecret->text());
    // An empty password field leaves the stored one alone. A login by token skips this even if a
    // password was typed before the login was switched, as that row is then hidden.
    if (!chosen.usesToken() && !m_password->text().isEmpty() && !chosen.user.isEmpty()) {
        const QString notice = m_services.passwords->remember(chosen.server, chosen.user, m_password->text());
        if (!notice.isEmpty()) {
            m_passwordNote->setText(notice);
            // The note alone would vanish with the dialog, which closes right after, so the notice
            // is also shown in a message box.
            m_services.messages->show(MessageBoxService::Icon::Information, windowTitle(), notice);
        }
    }
    QDialog::accept();
}
