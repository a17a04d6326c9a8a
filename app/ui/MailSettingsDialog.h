#pragma once

#include "merge/mail/MailSettings.h"

#include <QDialog>

class FileChooser;
class FileViewer;
class MessageBoxService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SessionPasswords;
class SettingsStore;
struct MailServer;

// "Impostazioni posta": the mail server, the sender and the pace, kept
// under "Posta" (shared with plicora-merge); the password goes to the
// desktop keyring, or stays in memory until Plicora is closed where no
// keyring answers. "Prova impostazioni" logs in without sending, in the
// background.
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
    QLineEdit *m_sentFolder = nullptr;
    QPushButton *m_try = nullptr;
    QLabel *m_outcome = nullptr;
};
