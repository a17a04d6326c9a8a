#pragma once

#include "archive/core/Archive.h"
#include "archive/core/ClientId.h"
#include "archive/core/EquipmentRecord.h"

#include <QDialog>
#include <memory>
#include <optional>

class MessageBoxService;
class QComboBox;
class QLabel;
class QPushButton;

// The modal dialog that asks which of a client's pieces of equipment a
// letter is about. It names the client and lists each piece with its next
// maintenance day. Confirming loads the chosen row; "Usa la prima per tutti"
// loads the first row and tells the caller to stop asking; leaving (Esc,
// close box) chooses nothing.
class FormLookupAuto : public QDialog
{
    Q_OBJECT

public:
    // Message boxes go through `messages`; Qt's own when none is given.
    FormLookupAuto(const Archive &archive, const QString &clientId, const QString &clientName,
        QWidget *parent = nullptr, MessageBoxService *messages = nullptr);
    ~FormLookupAuto() override;

    // The row the user confirmed, as GetDatiAuto read it; nullopt when the
    // user left without confirming.
    const std::optional<EquipmentRecordData> &chosenEquipment() const { return m_chosen; }
    // The user chose "Usa la prima per tutti": the first row for this client
    // and for every later one of the run.
    bool firstForAll() const { return m_firstForAll; }

    // Appends the client's equipment to Combo1, "model plate", in autoid
    // order; a failure is logged and keeps the entries read so far.
    void LoadCarsInCombo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectionChanged();
    void confirm();
    void useFirstForAll();

    Archive m_archive;
    ClientId m_clientId;
    std::optional<EquipmentRecordData> m_chosen;
    bool m_firstForAll = false;
    std::unique_ptr<MessageBoxService> m_ownMessages;
    MessageBoxService *m_messages;
    QComboBox *m_combo1;
    QPushButton *m_cmdInsAuto;
    QPushButton *m_cmdPrimaPerTutti;
};
