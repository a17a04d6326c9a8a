#pragma once

#include "archive/core/Archive.h"
#include "archive/core/ClientId.h"
#include "archive/core/EquipmentRecord.h"

#include <QDialog>
#include <memory>
#include <optional>

class MessageBoxService;
class QComboBox;
class QPushButton;

// The modal dialog that asks which of a client's pieces of equipment a
// letter is about. Confirming loads the chosen row; leaving (Esc, close box)
// chooses nothing.
class FormLookupAuto : public QDialog
{
    Q_OBJECT

public:
    // Message boxes go through `messages`; Qt's own when none is given.
    FormLookupAuto(const Archive &archive, const QString &clientId, QWidget *parent = nullptr,
        MessageBoxService *messages = nullptr);
    ~FormLookupAuto() override;

    // The row the user confirmed, as GetDatiAuto read it; nullopt when the
    // user left without confirming.
    const std::optional<EquipmentRecordData> &chosenEquipment() const { return m_chosen; }

    // Appends the client's equipment to Combo1, "model plate", in autoid
    // order; a failure is logged and keeps the entries read so far.
    void LoadCarsInCombo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectionChanged();
    void confirm();

    Archive m_archive;
    ClientId m_clientId;
    std::optional<EquipmentRecordData> m_chosen;
    std::unique_ptr<MessageBoxService> m_ownMessages;
    MessageBoxService *m_messages;
    QComboBox *m_combo1;
    QPushButton *m_cmdInsAuto;
};
