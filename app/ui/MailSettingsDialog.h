#pragma once

#include "merge/mail/MailSettings.h"

#include <QDialog>

class FileChooser;
class FileViewer;
class MessageBoxService;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class OAuthSignIn;
class SessionPasswords;
class SessionTokens;
class UrlOpener;
class SettingsStore;
struct MailServer;

// "Impostazioni posta": the mail server, the login, the sender and the
// pace, kept under "Posta" (shared with plicora-merge); the password goes
// to the desktop keyring, or stays in memory until Plicora is closed where
// no keyring answers. "Accesso" is a password or an OAuth2 provider
// (Microsoft 365, Google, another): "Accedi..." signs in through the
// browser and keeps the refresh token as the password is kept. "Prova
// impostazioni" signs in first when needed, then logs in without sending,
// in the background.
class MailSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        SettingsStore *settings = nullptr;
        SessionPasswords *passwords = nullptr;
        MessageBoxService *messages = nullptr;
        FileChooser *files = nullptr;
        SessionTokens *tokens = nullptr; // for a login by token
        UrlOpener *browser = nullptr;
        FileViewer *viewer = nullptr; // opens the help page
    };

    explicit MailSettingsDialog(Services services, QWidget *parent = nullptr);
    ~MailSettingsDialog() override;

    // The settings as the fields hold them now.
    MailSettings settings() const;

    // "Salva": stores the settings and the password typed, if any.
    void accept() override;

private:
    void fill(const MailSettings &settings);
    void securityChanged();
    void chooseCaFile();
    void tryServer();
    void loginChanged();
    // Signs in through the browser; `thenTry`: "Prova impostazioni" goes on after.
    void signIn(bool thenTry);
    void signedIn(bool thenTry);
    // The server as the fields name it, with the typed password or the kept one.
    MailServer server() const;

    Services m_services;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_security = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_passwordNote = nullptr;
    QLineEdit *m_senderName = nullptr;
    QLineEdit *m_senderAddress = nullptr;
    QLineEdit *m_replyTo = nullptr;
    QSpinBox *m_perMinute = nullptr;
    QLineEdit *m_caFile = nullptr;
    QLineEdit *m_receiptsFolder = nullptr; // "Cartella ricevute"
    QLineEdit *m_sentFolder = nullptr;
    QPushButton *m_try = nullptr;
    QLabel *m_outcome = nullptr;
    QComboBox *m_login = nullptr;
    QLineEdit *m_tenant = nullptr;
    QLineEdit *m_clientId = nullptr;
    QLineEdit *m_clientSecret = nullptr;
    QLineEdit *m_authorizeUrl = nullptr;
    QLineEdit *m_tokenUrl = nullptr;
    QLineEdit *m_scopes = nullptr;
    QPushButton *m_signIn = nullptr;
    QLabel *m_signInNote = nullptr;
    QFormLayout *m_form = nullptr;
    OAuthSignIn *m_signingIn = nullptr;
};
