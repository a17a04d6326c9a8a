#pragma once

#include "merge/fax/FaxSettings.h"

#include <QDialog>

class MessageBoxService;
class QLineEdit;
class SettingsStore;

// "Impostazioni fax": how letters go by fax, kept under "Fax" (shared with
// plicora-merge): the provider's e-mail-to-fax gateway (an address pattern,
// an optional subject, and a server and user of its own where the mail's
// would not do), or a CUPS fax queue and the option that takes the number;
// and the region in which numbers without "+" are dialled. A gateway, when
// given, is the way the faxes go.
class FaxSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    FaxSettingsDialog(SettingsStore &settings, MessageBoxService &messages, QWidget *parent = nullptr);

    // The settings as the fields hold them now.
    FaxSettings settings() const;

    // "Salva": stores the settings, unless a field is wrong (said in a message).
    void accept() override;

private:
    SettingsStore &m_store;
    MessageBoxService &m_messages;
    QLineEdit *m_gateway = nullptr;
    QLineEdit *m_subject = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_queue = nullptr;
    QLineEdit *m_numberOption = nullptr;
    QLineEdit *m_region = nullptr;
};
