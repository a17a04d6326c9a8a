#pragma once

#include <QDialog>
#include <memory>

class MessageBoxService;
class QComboBox;
class QPushButton;

// The modal dialog that asks which of a client's pieces of equipment a
// letter is about. Reads the client from ClientRecord.ID; confirming loads
// the chosen row into EquipmentRecord, leaving (Esc, close box) touches
// nothing.
class FormLookupAuto : public QDialog
{
    Q_OBJECT

public:
    // Message boxes go through `messages`; Qt's own when none is given.
    explicit FormLookupAuto(QWidget *parent = nullptr, MessageBoxService *messages = nullptr);
    ~FormLookupAuto() override;

    // Appends the client's equipment to Combo1, "model plate", in autoid
    // order; a failure is logged and keeps the entries read so far.
    void LoadCarsInCombo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectionChanged();
    void confirm();

    std::unique_ptr<MessageBoxService> m_ownMessages;
    MessageBoxService *m_messages;
    QComboBox *m_combo1;
    QPushButton *m_cmdInsAuto;
};
