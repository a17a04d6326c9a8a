#pragma once

#include "app/core/MailOutcome.h"
#include "app/core/MailSending.h"
#include "app/core/ReceiptChecking.h"
#include "app/ui/EquipmentChoice.h"
#include "app/ui/MailSettingsDialog.h"
#include "archive/core/Archive.h"
#include "archive/core/Recipient.h"
#include "merge/core/RunObserver.h"
#include "merge/delivery/DeliveryEntry.h"
#include "merge/delivery/DeliveryRun.h"
#include "merge/mail/MailTemplate.h"
#include "merge/output/ConversionPool.h"
#include "platform/core/SystemClock.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

class FieldTree;
class FileViewer;
class Office;
class Printer;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Invio per e-mail": the listed letters mailed to their clients, each as a
// PDF attached to its own message. Subject, body and attachment name take
// the prototype's markers, typed or inserted from the field tree; a preview
// shows any recipient's message and opens its letter's PDF. The run goes on
// in the background (MailSending) with pause and stop; its end tells what
// became of each letter, retries what failed and opens the letters that
// cannot go by mail in Writer. Sending the same again resumes the run: the
// journal skips what was sent.
//
// With Services::fax the same dialog is "Invio per fax": each letter to the
// client's fax number (Tele2) through the gateway or the fax queue of the
// fax settings ("Fax"); the subject is the gateway's, the preview shows the
// number the fax goes to, and the letters without a valid number are the
// ones that cannot go.
// journal skips what was sent. "Controlla ricevute" reads the receipts
// folder and shows each letter's state; a letter's receipt opens, and the
// letters not delivered open in Writer for paper, once each.
class MailSendDialog : public QDialog, private RunObserver
{
    Q_OBJECT

public:
    // Those of "Impostazioni posta", which the dialog opens, and its own.
    struct Services : MailSettingsDialog::Services
    {
        Office *office = nullptr; // shows the letters that cannot go by mail
        ConversionPool::OfficeFactory makeOffice; // the offices that make the PDFs
        EquipmentChooser chooseEquipment;
        QString journalPath; // empty: beside Log.txt
        QString workFolder; // empty: the cache folder
        bool fax = false; // "Invio per fax" rather than by e-mail
        Printer *printer = nullptr; // the fax queue's print system, with fax
    };

    // `run` is the snapshot every letter of the dialog reads (Archive::forRun
    // of `archive`); `letters` the listed ones. Throws DatabaseError when the
    // snapshot cannot be read.
    MailSendDialog(Services services, const Archive &archive, const Archive &run,
        const QString &prototypePath, const QList<Recipient> &letters, QWidget *parent = nullptr);
    ~MailSendDialog() override;

    // The message texts as typed.
    MailTemplate texts() const;

    // Closing while a run goes on asks whether to stop it.
    void reject() override;

private:
    void buildMessageArea();
    void buildPreviewArea();
    void buildRunArea();
    void buildResultArea();
    void connectControls();

    void openSettings();
    void showSettingsLine();
    void insertMarker(QTreeWidgetItem *item);
    void showPreview();
    void movePreview(int step);
    void openLetterPdf();
    // "Invia una prova a me": the previewed letter's message to the sender.
    void sendTestMessage();
    void testSent(const QString &failure);
    void rememberTexts();
    void pdfMade(const QString &path, const QString &failure);

    // "Invia" (`retry` false) or "Riprova i non inviati".
    void send(bool retry);
    std::shared_ptr<DeliveryRun> prepareRun(QString *error);
    // The fax channel's run in place of the mail's: through the gateway
    // (the mail settings' server and sender) or the queue.
    std::shared_ptr<DeliveryRun> prepareFaxRun(QString *error);
    // The run of `setup` over the letters the dialog read; null with `error` set.
    std::shared_ptr<DeliveryRun> openRun(DeliveryRun::Setup setup, bool usesEquipment, QString *error);
    // Letters sent lately from this prototype in another mailing: listed,
    // and sent again only when the user says so. False: do not start.
    bool askAboutSentElsewhere(DeliveryRun &run);
    // The message texts' markers typed wrong, when there are any, listed
    // with the choice to send all the same. True to send.
    bool messageTextsAllowRun();
    // The letter shown in the preview, with the equipment its message names.
    Recipient previewed();
    void setRunning(bool running);
    void togglePause();
    void stopSending();
    void letterDone(int done, int total, const DeliveryEntry &entry);
    void finished(const MailSending::Result &result);
    void showResult();
    void openUnsendable();
    void saveReport();
    void buildReceiptsArea();
    void checkReceipts();
    void receiptsChecked(const ReceiptChecking::Result &result);
    void openReceipt();
    void printUndelivered();
    QString mailingKey() const;

    // The letters run in Writer for "Apri i non inviabili in Writer".
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    Services m_services;
    QString m_title; // "Invio per e-mail" or "Invio per fax"
    SystemClock m_clock; // the messages' date; outlives the runs
    const Archive &m_archive;
    const Archive &m_run;
    QString m_prototypePath;
    QList<Recipient> m_letters; // as listed
    MailOutcome m_outcome;
    QList<Recipient> m_filled; // the same with the client row, read once, for the preview and the run
    QHash<int, EquipmentRecordData> m_previewEquipment; // read for the preview only, by letter
    int m_previewed = 0;
    MailSending m_sending;
    std::shared_ptr<DeliveryRun> m_activeRun;
    bool m_retrying = false;
    bool m_firstForAll = false;
    bool m_closeAfterwards = false;

    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QLineEdit *m_attachment = nullptr;
    QWidget *m_lastText = nullptr; // where the field tree types
    FieldTree *m_fields = nullptr;
    QLabel *m_settingsLine = nullptr;
    QPushButton *m_settingsButton = nullptr;

    QLabel *m_counts = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_previewTo = nullptr;
    QLabel *m_previewSubject = nullptr;
    QPlainTextEdit *m_previewBody = nullptr;
    QLabel *m_previewAttachment = nullptr;
    QPushButton *m_openPdf = nullptr;
    QPushButton *m_sendTest = nullptr;
    QString m_sendingTo; // "Invio a ..." of the letter in hand

    QGroupBox *m_runArea = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_current = nullptr;
    QLabel *m_runNote = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_stop = nullptr;

    QGroupBox *m_resultArea = nullptr;
    QLabel *m_summary = nullptr;
    QListWidget *m_notSent = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_openUnsendable = nullptr;
    QPushButton *m_saveReport = nullptr;

    ReceiptChecking m_receiptChecking { m_clock };
    ReceiptChecking::Result m_receiptsRead;
    QGroupBox *m_receiptsArea = nullptr;
    QLabel *m_receiptsSummary = nullptr;
    QTreeWidget *m_receipts = nullptr;
    QPushButton *m_openReceipt = nullptr;
    QPushButton *m_printUndelivered = nullptr;

    QPushButton *m_send = nullptr;
    QPushButton *m_checkReceipts = nullptr;
    QPushButton *m_close = nullptr;
};
