/*
 * Sends a list of letters by mail or by fax from one modal window, previews them, and afterwards
 * reads the delivery receipts. The constructor reads each client row once into m_filled, and the
 * counts, the preview and the run work from that list. A send goes from send() through
 * prepareRun() or prepareFaxRun() to openRun(), which opens a DeliveryRun that MailSending then
 * carries out, reporting back by signals. m_sending does one job at a time, a run, a test message
 * or a preview PDF, so the entry points ask isBusy() first. m_activeRun is set for a real run
 * alone, and reject() uses it to decide whether closing needs a question. What could not be mailed
 * or was not delivered goes to paper through GenerationRun, with this dialog answering its
 * equipment questions.
 */
#include "app/ui/MailSendDialog.h"

#include "app/core/FaxPreview.h"
#include "app/core/MailOutcome.h"
#include "app/core/MailPreview.h"
#include "app/core/MailSettingsCheck.h"
#include "app/core/RememberedTexts.h"
#include "app/core/SessionPasswords.h"
#include "app/core/SessionTokens.h"
#include "app/ui/FaxSettingsDialog.h"
#include "app/ui/MailSettingsDialog.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/LetterEquipment.h"
#include "designer/widgets/FieldTree.h"
#include "merge/core/GenerationRun.h"
#include "merge/core/LetterFileName.h"
#include "merge/core/PrototypeCheck.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/DeliveryRun.h"
#include "merge/fax/FaxGatewayChannel.h"
#include "merge/fax/FaxNumber.h"
#include "merge/fax/FaxQueueChannel.h"
#include "merge/fax/FaxSettings.h"
#include "merge/mail/MailChannel.h"
#include "merge/mail/MailSettings.h"
#include "platform/core/AppPaths.h"
#include "platform/core/DescribedError.h"
#include "platform/core/FileChooser.h"
#include "platform/core/FileViewer.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/SmtpTransport.h"
#include "platform/widgets/HelpKey.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *made = new QPushButton(text, parent);
    made->setObjectName(QLatin1String(name));
    // In a dialog a push button is an auto-default one unless told otherwise, and Enter in a line
    // edit presses such a button. Without this line, Enter in the subject field could start a
    // send.
    made->setAutoDefault(false);
    return made;
}

// Buttons side by side at the right.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *each : buttons)
        row->addWidget(each);
    return row;
}

// A wrapped label that keeps the height of its lines whatever its text. A
// label whose height follows its width has the window's layout share the
// height out by it, and the rows of the preview would then be given less
// than they need and be drawn over each other.
class WrappedLines : public QLabel
{
public:
    WrappedLines(QWidget *parent, int lines)
        : QLabel(parent)
    {
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The height is reserved up front, since the layout no longer asks for one by width: three
        // lines at a line spacing of 17 pixels hold 51 pixels, even while the label is empty.
        setMinimumHeight(fontMetrics().lineSpacing() * lines);
    }
    bool hasHeightForWidth() const override { return false; }
};

// A label of `lines` lines at most. One line is never wrapped, and a long
// one (a subject, many addresses) is cut rather than widening the window.
QLabel *label(QWidget *parent, const char *name, int lines = 1)
{
    QLabel *made = lines > 1 ? new WrappedLines(parent, lines) : new QLabel(parent);
    if (lines == 1)
        made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    made->setObjectName(QLatin1String(name));
    // Names, addresses and server errors are shown as they are. With automatic format detection a
    // text such as "Invio a N <a@b>" could be taken for markup and lose the part in angle
    // brackets.
    made->setTextFormat(Qt::PlainText);
    return made;
}

// The letters' PDFs opened from the preview; each dialog starts it afresh.
QString previewFolder()
{
    return QDir(AppPaths::cacheFolder()).filePath(QStringLiteral("anteprima"));
}

// Translates the dialog's services into those of MailSending. An empty work folder falls back to
// the cache folder.
MailSending::Services sendingServices(
    const MailSendDialog::Services &services, const MailSending::ChooseEquipment &choose)
{
    MailSending::Services made;
    made.makeOffice = services.makeOffice;
    made.chooseEquipment = choose;
    made.workParent = services.workFolder.isEmpty() ? AppPaths::cacheFolder() : services.workFolder;
    // Half the processor's threads, held between 1 and 2: one thread gives 0 and is raised to 1,
    // four give 2, sixteen give 8 and are cut to 2.
    made.jobs = std::clamp(QThread::idealThreadCount() / 2, 1, 2);
    return made;
}

// The Sent copy the settings ask for, with the same login; null for none.
std::unique_ptr<SentFolder> sentFolderOf(
    const MailSettings &settings, const QString &password, const std::shared_ptr<AccessTokenSource> &token)
{
    // An empty folder setting means no copy is filed, and the channel is then built with a null
    // SentFolder.
    if (settings.sentFolder.isEmpty())
        return nullptr;
    return std::make_unique<ImapSentFolder>(
        MailServer { settings.sentFolder, settings.user, password, settings.caFile, token });
}

} // namespace

// Builds the window from top to bottom, since each build method appends its group box to the
// dialog's layout. The signals are connected last but for the first display, because a handler
// such as showPreview() touches widgets of several areas, and these must exist before a signal can
// reach it.
MailSendDialog::MailSendDialog(Services services, const Archive &archive, const Archive &run,
    const QString &prototypePath, const QList<Recipient> &letters, QWidget *parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_title(m_services.fax ? QStringLiteral("Invio per fax") : QStringLiteral("Invio per e-mail"))
    , m_archive(archive)
    , m_run(run)
    , m_prototypePath(prototypePath)
    , m_letters(letters)
    , m_outcome(letters.size())
    , m_sending(
          sendingServices(m_services, [this](const Recipient &letter, const QList<EquipmentRow> &owned) {
              // The worker's equipment questions come back to this dialog's chooser, the same one
              // GenerationRun reaches through the observer interface.
              return chooseEquipment(letter, owned);
          }))
{
    setObjectName(QStringLiteral("MailSendDialog"));
    setWindowTitle(m_title);
    QDir(previewFolder()).removeRecursively();
    for (const Recipient &given : letters) {
        Recipient letter = given;
        // Each client row read once: the counts, the preview and the run use it.
        letter.client = GetItemCliente(m_run, letter.clientId);
        // m_filled keeps the order and length of m_letters, so that one index, m_previewed, names
        // the same letter in both. The list is not changed after this loop, which also keeps the
        // indexes in m_previewEquipment valid.
        m_filled.append(letter);
    }

    auto *layout = new QVBoxLayout(this);
    auto *heading = label(this, "LabelPrototipo", 2);
    heading->setText(QStringLiteral("Prototipo: %1\nLettere: %2")
                         .arg(QDir::toNativeSeparators(prototypePath))
                         .arg(letters.size()));
    layout->addWidget(heading);
    auto *settingsRow = new QHBoxLayout;
    m_settingsLine = label(this, "LabelServer", 2);
    m_settingsButton = button(this, "CmdImpostazioni",
        m_services.fax ? QStringLiteral("Impostazioni fax...") : QStringLiteral("Impostazioni posta..."));
    settingsRow->addWidget(m_settingsLine, 1);
    settingsRow->addWidget(m_settingsButton);
    layout->addLayout(settingsRow);

    buildMessageArea();
    // Creates m_counts, which the next statement fills, so this call has to come before it.
    buildPreviewArea();
    // The addresses stay as they were read, whatever the texts become.
    m_counts->setText(m_services.fax
            ? FaxPreview::countsText(FaxSettings::load(*m_services.settings), m_filled)
            : MailPreview::countsText(MailPreview::count(m_filled)));
    buildRunArea();
    buildResultArea();
    buildReceiptsArea();

    m_send = button(this, "CmdInvia", QStringLiteral("Invia"));
    m_checkReceipts = button(this, "CmdControllaRicevute", QStringLiteral("Controlla ricevute"));
    m_close = button(this, "CmdChiudi", QStringLiteral("Chiudi"));
    QHBoxLayout *bottom = buttonRow({ m_send, m_checkReceipts, m_close });
    // Index 0 puts the help button before the stretch buttonRow() begins with, so it stands at the
    // left while the other buttons stay at the right.
    bottom->insertWidget(0, HelpKey::attach(*this, m_services.viewer, QStringLiteral("posta")));
    layout->addLayout(bottom);

    connectControls();
    showSettingsLine();
    showPreview();
    resize(760, 860);
}

MailSendDialog::~MailSendDialog() = default;

// Builds the three text fields and the field tree beside them. The texts are filled in here,
// before connectControls(), so that setting them does not call showPreview() while the preview
// widgets are still missing.
void MailSendDialog::buildMessageArea()
{
    auto *area = new QGroupBox(QStringLiteral("Messaggio"), this);
    auto *row = new QHBoxLayout(area);
    auto *form = new QFormLayout;
    // completeBaseName() cuts the last extension alone: "sollecito.bis.odt" gives "sollecito.bis",
    // where baseName() would give "sollecito".
    const QString prototypeName = QFileInfo(m_prototypePath).completeBaseName();
    m_subject = new QLineEdit(area);
    m_subject->setObjectName(QStringLiteral("TextOggetto"));
    m_subject->setPlaceholderText(prototypeName);
    form->addRow(QStringLiteral("Oggetto:"), m_subject);
    m_body = new QPlainTextEdit(area);
    m_body->setObjectName(QStringLiteral("TextTesto"));
    m_body->setPlaceholderText(QStringLiteral("(vuoto: un breve testo che nomina l'allegato)"));
    form->addRow(QStringLiteral("Testo:"), m_body);
    m_attachment = new QLineEdit(area);
    m_attachment->setObjectName(QStringLiteral("TextAllegato"));
    m_attachment->setPlaceholderText(prototypeName + QStringLiteral(".pdf"));
    form->addRow(QStringLiteral("Nome dell'allegato:"), m_attachment);
    row->addLayout(form, 3);
    if (m_services.fax) {
        // A fax is the letter alone: only a gateway's subject is the user's.
        form->setRowVisible(m_body, false);
        form->setRowVisible(m_attachment, false);
        // The subject starts from the fax settings at each opening. A change typed here counts for
        // this dialog and is not written back, as rememberTexts() leaves fax texts out.
        m_subject->setText(FaxSettings::load(*m_services.settings).subject);
        m_subject->setToolTip(QStringLiteral(
            "L'oggetto dei messaggi al gateway: {e164}, {cifre} e {nazionale} sono il numero"));
    }

    auto *treeColumn = new QVBoxLayout;
    auto *hint = new QLabel(QStringLiteral("Doppio clic su un campo per inserirlo:"), area);
    hint->setWordWrap(false); // a wrapped label would have the window share its height out badly
    treeColumn->addWidget(hint);
    m_fields = new FieldTree(area);
    m_fields->setObjectName(QStringLiteral("TreeCampi"));
    m_fields->CaricaCampi();
    treeColumn->addWidget(m_fields);
    row->addLayout(treeColumn, 2);
    layout()->addWidget(area);

    // A fax's subject is the gateway's, from the fax settings.
    if (!m_services.fax) {
        // The texts last used with this prototype, looked up by its path. rememberTexts() stores
        // them when a run or a test starts and when the dialog is closed while idle.
        const MailTemplate kept = RememberedTexts::load(*m_services.settings, m_prototypePath);
        m_subject->setText(kept.subject);
        m_body->setPlainText(kept.body);
        m_attachment->setText(kept.attachmentName);
    }

    // Until a text field has had the focus, a marker from the tree goes to the body. The pointer
    // must not be null: insertMarker() sets the focus through it without a check.
    m_lastText = m_body;
    for (QWidget *text : { static_cast<QWidget *>(m_subject), static_cast<QWidget *>(m_body),
             static_cast<QWidget *>(m_attachment) })
        text->installEventFilter(this);
}

// Builds the read-only view of one message and the two buttons that act on the letter shown. The
// labels stay empty until showPreview() fills them at the end of the constructor.
void MailSendDialog::buildPreviewArea()
{
    auto *area = new QGroupBox(QStringLiteral("Anteprima"), this);
    auto *column = new QVBoxLayout(area);
    m_counts = label(area, "LabelConteggi");
    column->addWidget(m_counts);
    auto *navigation = new QHBoxLayout;
    m_previous = button(area, "CmdPrecedente", QStringLiteral("< Precedente"));
    m_position = label(area, "LabelPosizione");
    m_position->setAlignment(Qt::AlignCenter);
    m_next = button(area, "CmdSuccessivo", QStringLiteral("Successivo >"));
    navigation->addWidget(m_previous);
    navigation->addWidget(m_position, 1);
    navigation->addWidget(m_next);
    column->addLayout(navigation);
    auto *form = new QFormLayout;
    m_previewTo = label(area, "LabelAnteprimaA");
    form->addRow(QStringLiteral("A:"), m_previewTo);
    m_previewSubject = label(area, "LabelAnteprimaOggetto");
    form->addRow(QStringLiteral("Oggetto:"), m_previewSubject);
    m_previewBody = new QPlainTextEdit(area);
    m_previewBody->setObjectName(QStringLiteral("TextAnteprimaTesto"));
    m_previewBody->setReadOnly(true);
    m_previewBody->setMinimumHeight(110);
    form->addRow(QStringLiteral("Testo:"), m_previewBody);
    m_previewAttachment = label(area, "LabelAnteprimaAllegato");
    form->addRow(QStringLiteral("Allegato:"), m_previewAttachment);
    column->addLayout(form);
    m_openPdf = button(area, "CmdApriPdf", QStringLiteral("Apri il PDF della lettera"));
    m_sendTest = button(area, "CmdProvaAMe", QStringLiteral("Invia una prova a me"));
    m_sendTest->setToolTip(QStringLiteral("Il messaggio di questo destinatario, con la sua lettera, inviato "
                                          "all'indirizzo del mittente"));
    column->addLayout(buttonRow({ m_sendTest, m_openPdf }));
    layout()->addWidget(area);
}

// Builds the progress display that the sending signals write to. It is used for a run, a test
// message and the making of a preview PDF alike.
void MailSendDialog::buildRunArea()
{
    m_runArea = new QGroupBox(QStringLiteral("Invio"), this);
    auto *column = new QVBoxLayout(m_runArea);
    m_progress = new QProgressBar(m_runArea);
    m_progress->setObjectName(QStringLiteral("ProgressInvio"));
    m_progress->setValue(0);
    column->addWidget(m_progress);
    m_current = label(m_runArea, "LabelCorrente", 3);
    column->addWidget(m_current);
    m_runNote = label(m_runArea, "LabelNota", 2);
    column->addWidget(m_runNote);
    m_pause = button(m_runArea, "CmdPausa", QStringLiteral("Pausa"));
    m_stop = button(m_runArea, "CmdInterrompi", QStringLiteral("Interrompi"));
    column->addLayout(buttonRow({ m_pause, m_stop }));
    // There is nothing to pause or stop yet. setRunning() switches both buttons with the state of
    // the run.
    m_pause->setEnabled(false);
    m_stop->setEnabled(false);
    layout()->addWidget(m_runArea);
}

void MailSendDialog::buildResultArea()
{
    m_resultArea = new QGroupBox(QStringLiteral("Esito"), this);
    auto *column = new QVBoxLayout(m_resultArea);
    m_summary = label(m_resultArea, "LabelRiepilogo", 2);
    column->addWidget(m_summary);
    m_notSent = new QListWidget(m_resultArea);
    m_notSent->setObjectName(QStringLiteral("ListNonInviati"));
    column->addWidget(m_notSent);
    m_retry = button(m_resultArea, "CmdRiprova", QStringLiteral("Riprova i non inviati"));
    m_openUnsendable
        = button(m_resultArea, "CmdApriNonInviabili", QStringLiteral("Apri i non inviabili in Writer"));
    m_saveReport = button(m_resultArea, "CmdSalvaResoconto", QStringLiteral("Salva resoconto..."));
    column->addLayout(buttonRow({ m_retry, m_openUnsendable, m_saveReport }));
    // Stays out of sight until showResult() has the outcome of a first run to show.
    m_resultArea->hide();
    layout()->addWidget(m_resultArea);
}

// Joins the user's controls, the receipt check and the sending job to their handlers. It needs
// every widget of the build methods and the three bottom buttons, because connecting from a null
// sender makes no connection.
void MailSendDialog::connectControls()
{
    connect(m_settingsButton, &QPushButton::clicked, this, &MailSendDialog::openSettings);
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, &MailSendDialog::insertMarker);
    // The preview follows each change of the texts, so showPreview() runs at every keystroke and
    // has to stay quick. previewed() remembers the equipment it looked up for this reason.
    for (QLineEdit *text : { m_subject, m_attachment })
        connect(text, &QLineEdit::textChanged, this, &MailSendDialog::showPreview);
    connect(m_body, &QPlainTextEdit::textChanged, this, &MailSendDialog::showPreview);
    connect(m_previous, &QPushButton::clicked, this, [this] { movePreview(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { movePreview(1); });
    connect(m_openPdf, &QPushButton::clicked, this, &MailSendDialog::openLetterPdf);
    connect(m_sendTest, &QPushButton::clicked, this, &MailSendDialog::sendTestMessage);
    connect(m_send, &QPushButton::clicked, this, [this] { send(false); });
    connect(m_retry, &QPushButton::clicked, this, [this] { send(true); });
    connect(m_pause, &QPushButton::clicked, this, &MailSendDialog::togglePause);
    connect(m_stop, &QPushButton::clicked, this, &MailSendDialog::stopSending);
    connect(m_openUnsendable, &QPushButton::clicked, this, &MailSendDialog::openUnsendable);
    connect(m_saveReport, &QPushButton::clicked, this, &MailSendDialog::saveReport);
    connect(m_close, &QPushButton::clicked, this, &MailSendDialog::reject);
    connect(m_checkReceipts, &QPushButton::clicked, this, &MailSendDialog::checkReceipts);
    connect(&m_receiptChecking, &ReceiptChecking::finished, this, &MailSendDialog::receiptsChecked);
    connect(m_openReceipt, &QPushButton::clicked, this, &MailSendDialog::openReceipt);
    connect(m_receipts, &QTreeWidget::itemDoubleClicked, this, &MailSendDialog::openReceipt);
    connect(m_printUndelivered, &QPushButton::clicked, this, &MailSendDialog::printUndelivered);

    connect(&m_sending, &MailSending::preparing, this, [this](const QString &name) {
        m_current->setText(QStringLiteral("Preparazione della lettera per %1").arg(name));
    });
    connect(&m_sending, &MailSending::sending, this, [this](const QString &name, const QString &address) {
        // Kept beside the label, so that a later waiting report can name the letter it concerns.
        m_sendingTo = QStringLiteral("Invio a %1 <%2>").arg(name, address);
        m_current->setText(m_sendingTo);
    });
    connect(&m_sending, &MailSending::waiting, this, [this](const QString &why) {
        // A wait during a letter reads "Invio a N <a>: reason". Before the first letter
        // m_sendingTo is empty, and the reason stands alone.
        m_current->setText(m_sendingTo.isEmpty() ? why : QStringLiteral("%1: %2").arg(m_sendingTo, why));
    });
    connect(&m_sending, &MailSending::begun, this, [this](const QList<DeliveryEntry> &settled) {
        // In a retry the note stays empty, as send() left it.
        if (!m_retrying)
            m_runNote->setText(MailOutcome::resuming(settled));
    });
    connect(&m_sending, &MailSending::testSent, this, &MailSendDialog::testSent);
    connect(&m_sending, &MailSending::letterDone, this, &MailSendDialog::letterDone);
    connect(&m_sending, &MailSending::finished, this, &MailSendDialog::finished);
    connect(&m_sending, &MailSending::pdfMade, this, &MailSendDialog::pdfMade);
}

// Remembers which text field had the focus last. A double click in the field tree moves the focus
// to the tree, so by the time insertMarker() runs the focus itself no longer tells where the
// marker belongs.
bool MailSendDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        m_lastText = qobject_cast<QWidget *>(watched);
    // The event is noted and passed on. Returning true instead would keep the focus change from
    // the field.
    return QDialog::eventFilter(watched, event);
}

// The three fields as they stand at this moment. The preview, the test, the run and the mailing
// key all take their texts from here, except a fax run, which takes the subject alone.
MailTemplate MailSendDialog::texts() const
{
    MailTemplate texts;
    texts.subject = m_subject->text();
    texts.body = m_body->toPlainText();
    texts.attachmentName = m_attachment->text();
    return texts;
}

// Opens the settings for the channel in use and shows their effect at once. For mail the settings
// line is all that is refreshed; for fax the region also decides how the numbers read, so the
// counts and the preview are made anew.
void MailSendDialog::openSettings()
{
    if (m_services.fax) {
        FaxSettingsDialog dialog(*m_services.settings, *m_services.messages, this);
        dialog.exec();
        // Another region may read the numbers otherwise.
        m_counts->setText(FaxPreview::countsText(FaxSettings::load(*m_services.settings), m_filled));
        showSettingsLine();
        showPreview();
        return;
    }
    // The dialog's services extend those of the mail settings dialog, so the cast hands over just
    // the part that dialog knows.
    MailSettingsDialog dialog(static_cast<const MailSettingsDialog::Services &>(m_services), this);
    dialog.exec();
    showSettingsLine();
}

// Says in one line where the letters will go, read from the stored settings each time. For fax the
// order is that of prepareFaxRun(): a gateway comes before a queue, and a gateway without a server
// of its own goes through the mail server.
void MailSendDialog::showSettingsLine()
{
    if (m_services.fax) {
        const FaxSettings fax = FaxSettings::load(*m_services.settings);
        const MailSettings mail = MailSettings::load(*m_services.settings);
        if (!fax.gateway.isEmpty())
            m_settingsLine->setText(
                QStringLiteral("Gateway fax: %1    Server: %2    Mittente: %3")
                    .arg(fax.gateway, fax.server.isEmpty() ? mail.server : fax.server, mail.senderAddress));
        else if (!fax.queue.isEmpty())
            m_settingsLine->setText(QStringLiteral("Coda fax: %1").arg(fax.queue));
        else
            m_settingsLine->setText(
                QStringLiteral("Il fax non è ancora impostato: aprire \"Impostazioni fax...\"."));
        return;
    }
    const MailSettings settings = MailSettings::load(*m_services.settings);
    if (settings.server.isEmpty()) {
        m_settingsLine->setText(
            QStringLiteral("La posta non è ancora impostata: aprire \"Impostazioni posta...\"."));
        return;
    }
    m_settingsLine->setText(
        QStringLiteral("Server: %1    Mittente: %2").arg(settings.server, settings.senderAddress));
}

void MailSendDialog::insertMarker(QTreeWidgetItem *item)
{
    // An item that carries no marker gives an empty string, and a double click on it changes
    // nothing.
    const QString marker = FieldTree::markerOf(item);
    if (marker.isEmpty())
        return;
    // The cast succeeds for the subject and the attachment name, which are line edits. For the
    // body it gives null, and the marker goes into the plain text edit instead. Either way it
    // lands at the cursor and replaces a selection.
    if (auto *line = qobject_cast<QLineEdit *>(m_lastText))
        line->insert(marker);
    else
        m_body->insertPlainText(marker);
    // The double click left the focus in the tree. Giving it back lets the user type on right
    // after the marker.
    m_lastText->setFocus();
}

// Fills in the message of the letter at m_previewed from the current texts, without making a PDF
// or sending anything. With an empty list it switches the buttons off and leaves the labels alone.
void MailSendDialog::showPreview()
{
    // With three letters, index 0 allows forward alone (1 < 3), index 1 both ways, and index 2
    // back alone (3 < 3 is false).
    m_previous->setEnabled(m_previewed > 0);
    m_next->setEnabled(m_previewed + 1 < m_filled.size());
    m_openPdf->setEnabled(!m_filled.isEmpty());
    if (m_filled.isEmpty())
        return;
    const MailPreview::Message message = MailPreview::of(m_prototypePath, texts(), previewed());
    m_position->setText(
        QStringLiteral("%1 di %2: %3").arg(m_previewed + 1).arg(m_filled.size()).arg(message.clientName));
    if (m_services.fax) {
        const FaxSettings fax = FaxSettings::load(*m_services.settings);
        m_previewTo->setText(FaxPreview::to(fax, previewed()));
        // For a fax the subject is filled in twice: MailPreview resolves the client's field
        // markers first, then the number read from Tele2 with the region of the settings replaces
        // {e164}, {cifre} and {nazionale}.
        m_previewSubject->setText(
            FaxNumber::read(previewed().client.Tele2, fax.region).fill(message.subject));
    } else {
        m_previewTo->setText(message.to);
        m_previewSubject->setText(message.subject);
    }
    m_previewBody->setPlainText(message.body);
    m_previewAttachment->setText(message.attachmentName);
}

// The shown letter with the equipment its message texts need. It returns a copy, so what is chosen
// for the preview never enters m_filled and does not decide which piece the run uses.
Recipient MailSendDialog::previewed()
{
    Recipient letter = m_filled.at(m_previewed);
    // Without an equipment marker in the texts no equipment list is read from the archive at all.
    if (!texts().usesEquipment())
        return letter;
    // Without asking: a client owning several pieces is asked when its letter is made.
    if (!m_previewEquipment.contains(m_previewed))
        m_previewEquipment.insert(
            m_previewed, LetterEquipment::choose(letter, ListEquipment(m_run, letter.clientId), {}));
    letter.equipment = m_previewEquipment.value(m_previewed);
    return letter;
}

void MailSendDialog::movePreview(int step)
{
    if (m_filled.isEmpty())
        return;
    // The index stays inside the list: from 0 a step of -1 stays at 0, and from the last of five
    // letters, index 4, a step of 1 stays at 4.
    m_previewed = std::clamp(m_previewed + step, 0, int(m_filled.size()) - 1);
    showPreview();
}

// Starts the making of the shown letter's PDF and returns; pdfMade() opens the file when it is
// there. The file takes the attachment's name, so the viewer shows it under the name the recipient
// would see.
void MailSendDialog::openLetterPdf()
{
    // The busy check is needed besides the disabled button: the texts stay editable while the PDF
    // is made, and each change has showPreview() switch the button on again.
    if (m_sending.isBusy() || m_filled.isEmpty())
        return;
    const QString folder = previewFolder();
    QDir().mkpath(folder);
    const MailPreview::Message message = MailPreview::of(m_prototypePath, texts(), previewed());
    m_openPdf->setEnabled(false);
    // send() looks at this button's state too, so no run starts before pdfMade() has switched it
    // on again.
    m_send->setEnabled(false);
    m_current->setText(QStringLiteral("Preparazione del PDF per %1...").arg(message.clientName));
    m_sending.makePdf(
        m_run, m_prototypePath, m_letters.at(m_previewed), QDir(folder).filePath(message.attachmentName));
}

// Ends what openLetterPdf() began. The buttons and the line are put back before the outcome is
// looked at, so a failure leaves the window usable as well. An empty `failure` means the file at
// `path` was made.
void MailSendDialog::pdfMade(const QString &path, const QString &failure)
{
    m_openPdf->setEnabled(true);
    m_send->setEnabled(true);
    m_current->clear();
    if (!failure.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title,
            QStringLiteral("Impossibile creare il PDF della lettera:\n") + failure);
        return;
    }
    if (!m_services.viewer->open(path))
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title,
            QStringLiteral("Nessun programma per aprire %1").arg(QDir::toNativeSeparators(path)));
}

void MailSendDialog::rememberTexts()
{
    // The body and the attachment name play no part in a fax, and its subject comes from the fax
    // settings. Saving them would replace the mail texts kept for the same prototype.
    if (m_services.fax)
        return;
    RememberedTexts::save(*m_services.settings, m_prototypePath, texts());
}

// Sends the shown letter's message to the sender's own address, outside any DeliveryRun: it
// neither opens a run nor sets m_activeRun. Settings that do not pass the check, or a password
// that cannot be had, end it with a message before any control is switched off.
void MailSendDialog::sendTestMessage()
{
    if (m_sending.isBusy() || m_filled.isEmpty())
        return;
    const MailSettings settings = MailSettings::load(*m_services.settings);
    QString error = MailSettingsCheck::problem(settings);
    if (!error.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title,
            error + QStringLiteral("\nAprire \"Impostazioni posta...\"."));
        return;
    }
    QString password;
    // A server used without a user name needs no login, and no password is asked for.
    if (!settings.user.isEmpty()) {
        const std::optional<QString> given
            = m_services.passwords->password(settings.server, settings.user, &error);
        if (!given) {
            m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title, error);
            return;
        }
        password = *given;
    }
    const Mailbox sender = settings.sender().value_or(Mailbox {});
    // The client's own message, marked as a test, to the sender alone.
    MailTemplate marked = texts();
    // An empty subject is replaced by the prototype's name before the mark goes in front: for
    // "sollecito.odt" the test arrives as "[PROVA] sollecito".
    marked.subject
        = QStringLiteral("[PROVA] %1")
              .arg(marked.subject.isEmpty() ? QFileInfo(m_prototypePath).completeBaseName() : marked.subject);
    Recipient message = previewed();
    // Changes the address on a copy. The other client fields stay, so the markers in the message
    // are filled with the client's data while the mail goes to the sender.
    message.client.EMail = sender.address;
    auto channel = std::make_shared<MailChannel>(
        MailChannel::Setup { m_prototypePath, marked, sender.name, sender.address, settings.replyTo },
        std::make_unique<SmtpTransport>(
            MailServer { settings.server, settings.user, password, settings.caFile }),
        nullptr, m_clock);
    rememberTexts();
    setRunning(true);
    // setRunning() has just switched Pausa on, but a single message has no next one to hold back.
    // Interrompi stays available.
    m_pause->setEnabled(false);
    m_progress->setRange(0, 0);
    m_current->setText(QStringLiteral("Invio di una prova a %1...").arg(sender.address));
    m_sending.sendTest(channel, m_run, m_prototypePath, m_letters.at(m_previewed), message);
}

// Takes the window out of the state sendTestMessage() put it in. The range of 0 to 1 ends the busy
// animation, and the bar is full after a success and empty after a failure.
void MailSendDialog::testSent(const QString &failure)
{
    setRunning(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(failure.isEmpty() ? 1 : 0);
    const QString address = MailSettings::load(*m_services.settings).sender().value_or(Mailbox {}).address;
    m_current->setText(failure.isEmpty()
            ? QStringLiteral("Prova inviata a %1: nessuna lettera è stata registrata come inviata.")
                  .arg(address)
            : QStringLiteral("Prova non inviata: %1").arg(failure));
    if (m_closeAfterwards)
        QDialog::reject();
}

// Turns the mail settings and the current texts into an opened run. The login is settled first, by
// token or by password, so that a refused one ends here with no letter sent. Null means no run,
// and the caller shows `error`.
std::shared_ptr<DeliveryRun> MailSendDialog::prepareRun(QString *error)
{
    if (m_services.fax)
        return prepareFaxRun(error);
    const MailSettings settings = MailSettings::load(*m_services.settings);
    if (const QString problem = MailSettingsCheck::problem(settings); !problem.isEmpty()) {
        *error = problem + QStringLiteral("\nAprire \"Impostazioni posta...\".");
        return nullptr;
    }
    QString password;
    std::shared_ptr<AccessTokenSource> token;
    if (settings.usesToken()) {
        // Signed in from "Impostazioni posta"; the access token is renewed now, before any letter.
        token = m_services.tokens ? m_services.tokens->login(settings, error) : nullptr;
        if (!token)
            return nullptr;
        if (QString problem; !token->token(&problem)) {
            *error = QStringLiteral("Accesso a %1 non riuscito: %2").arg(settings.provider().name, problem);
            return nullptr;
        }
    } else if (!settings.user.isEmpty()) {
        // Reached for a password login alone: with a token the password stays empty, and the token
        // travels in MailServer instead.
        const std::optional<QString> given
            = m_services.passwords->password(settings.server, settings.user, error);
        if (!given)
            return nullptr;
        password = *given;
    }
    const Mailbox sender = settings.sender().value_or(Mailbox {});
    const MailChannel::Setup channel { m_prototypePath, texts(), sender.name, sender.address,
        settings.replyTo };
    DeliveryRun::Setup setup;
    setup.mailing = MailChannel::mailing(channel);
    // The run builds its channel later through this function. Setup, settings, password and token
    // are captured by value, so a change in the fields or the settings does not reach a run
    // already prepared. The clock is reached through `this`, so the dialog has to outlive the
    // run's use of the function.
    setup.makeChannel = [channel, settings, password, token, this]() -> std::unique_ptr<Channel> {
        return std::make_unique<MailChannel>(channel,
            std::make_unique<SmtpTransport>(
                MailServer { settings.server, settings.user, password, settings.caFile, token }),
            sentFolderOf(settings, password, token), m_clock);
    };
    setup.perMinute = settings.perMinute;
    return openRun(std::move(setup), texts().usesEquipment(), error);
}

// Prepares a fax run by one of two ways: messages to a mail gateway, or jobs to a fax queue on the
// printer service. A gateway wins when both are set, and a queue counts only when a printer
// service was given. Without either, the error sends the user to the settings.
std::shared_ptr<DeliveryRun> MailSendDialog::prepareFaxRun(QString *error)
{
    const FaxSettings fax = FaxSettings::load(*m_services.settings);
    DeliveryRun::Setup setup;
    // The subject is put into a MailTemplate with the other texts empty, so that usesEquipment()
    // can be asked of it alone.
    const MailTemplate subject { m_subject->text(), {}, {} };
    if (!fax.gateway.isEmpty()) {
        if (const QString problem = FaxGatewayChannel::patternProblem(fax.gateway); !problem.isEmpty()) {
            *error = problem;
            return nullptr;
        }
        // A local copy of the mail settings, in which the fax settings replace the server and the
        // user where they give one. A gateway server without a user of its own is thus used with
        // the mail user's name. Nothing is written back to the store.
        MailSettings settings = MailSettings::load(*m_services.settings);
        if (!fax.server.isEmpty())
            settings.server = fax.server;
        if (!fax.user.isEmpty())
            settings.user = fax.user;
        if (const QString problem = MailSettingsCheck::problem(settings); !problem.isEmpty()) {
            // The gateway is reached with the mail settings, set from "Invio per e-mail".
            *error = problem
                + QStringLiteral("\nAprire \"Impostazioni posta...\" da \"Invia per e-mail...\", o indicare "
                                 "il server del gateway in \"Impostazioni fax...\".");
            return nullptr;
        }
        QString password;
        if (!settings.user.isEmpty()) {
            // Asked for after the replacement above, so the password belongs to the server and
            // user really used, which need not be those of the mail.
            const std::optional<QString> given
                = m_services.passwords->password(settings.server, settings.user, error);
            if (!given)
                return nullptr;
            password = *given;
        }
        const FaxGatewayChannel::Setup channel { m_prototypePath, fax.gateway, subject.subject, fax.region,
            settings.senderName, settings.senderAddress };
        setup.mailing = FaxGatewayChannel::mailing(channel);
        setup.makeChannel = [channel, settings, password, this]() -> std::unique_ptr<Channel> {
            return std::make_unique<FaxGatewayChannel>(channel,
                std::make_unique<SmtpTransport>(
                    MailServer { settings.server, settings.user, password, settings.caFile }),
                m_clock);
        };
        setup.perMinute = settings.perMinute;
    } else if (!fax.queue.isEmpty() && m_services.printer) {
        FaxQueueChannel::Setup channel;
        channel.prototypePath = m_prototypePath;
        channel.queue = fax.queue;
        channel.numberOption = fax.numberOption;
        channel.region = fax.region;
        // The wait and the stop check are those of m_sending, so that Interrompi also reaches a
        // channel that is waiting on the queue between two messages.
        channel.wait = m_sending.interruptibleWait();
        channel.interrupted = [this] { return m_sending.stopRequested(); };
        setup.mailing = FaxQueueChannel::mailing(channel);
        setup.makeChannel = [channel, this]() -> std::unique_ptr<Channel> {
            // The printer is dereferenced when the run asks for its channel. It is not null, since
            // this branch was entered with a printer present, but it has to live as long as the
            // run.
            return std::make_unique<FaxQueueChannel>(channel, *m_services.printer);
        };
    } else {
        *error = QStringLiteral("Il fax non è ancora impostato: indicare il gateway o la coda in "
                                "\"Impostazioni fax...\".");
        return nullptr;
    }
    return openRun(std::move(setup), subject.usesEquipment(), error);
}

// The part common to mail and fax: adds the journal, the waiting and stopping hooks and the
// letters, then opens the run. A failure arrives either as false from open() or as a
// DescribedError, and both leave here as null with `error` filled in, so callers need no try
// block.
std::shared_ptr<DeliveryRun> MailSendDialog::openRun(
    DeliveryRun::Setup setup, bool usesEquipment, QString *error)
{
    setup.journalPath = m_services.journalPath;
    setup.wait = m_sending.interruptibleWait();
    setup.waiting = m_sending.waitingReport();
    setup.stopRequested = m_sending.stopCheck();
    // The letters go with the client rows this dialog read: the run reads none again.
    QList<Recipient> letters = m_filled;
    if (usesEquipment) {
        // The message texts name equipment fields, so every letter is marked as wanting a piece.
        // The mark is set on the copy, and m_filled keeps the letters as the preview knows them.
        for (Recipient &letter : letters)
            letter.wantsEquipment = true;
    }
    try {
        auto run = std::make_shared<DeliveryRun>(std::move(setup), letters);
        if (!run->open(error))
            return nullptr;
        return run;
    } catch (const DescribedError &failure) {
        *error = failure.description();
        return nullptr;
    }
}

// Looks for badly written markers in the subject, the body and the attachment name, and lets the
// user decide when there are some. With none it returns true without a question.
bool MailSendDialog::messageTextsAllowRun()
{
    const MailTemplate typed = texts();
    const QList<MarkerSuspect> suspects
        = PrototypeCheck::ofMessage({ typed.subject, typed.body, typed.attachmentName });
    if (suspects.isEmpty())
        return true;
    QStringList lines;
    for (const MarkerSuspect &suspect : suspects)
        lines.append(suspect.line());
    return m_services.messages->ask(m_title,
        QStringLiteral("Nei testi del messaggio ci sono marcatori che sembrano scritti male: nei messaggi "
                       "resterebbero così come sono scritti.\n%1\n\nInviare lo stesso?")
            .arg(lines.join(QLatin1Char('\n'))));
}

// Lists the letters the run found sent before and stores the answer in the run. Neither answer
// cancels: yes sends them again, no has them skipped while the rest goes out. It must come before
// the run is started, as the answer steers what the run does.
bool MailSendDialog::askAboutSentElsewhere(DeliveryRun &run)
{
    const QList<DeliveryEntry> &earlier = run.sentElsewhere();
    if (earlier.isEmpty())
        return true;
    constexpr int listedAtMost = 15;
    QStringList lines;
    for (const DeliveryEntry &entry : earlier.mid(0, listedAtMost))
        lines.append(QStringLiteral("%1: %2").arg(entry.clientName, DeliveryRun::sentBeforeText(entry)));
    // With 18 earlier letters, 15 are listed and the last line reads "... e altre 3". With exactly
    // 15 the extra line is left out.
    if (earlier.size() > listedAtMost)
        lines.append(QStringLiteral("... e altre %1").arg(earlier.size() - listedAtMost));
    const bool again = m_services.messages->ask(m_title,
        QStringLiteral("Queste lettere sono già state inviate negli ultimi 30 giorni con lo stesso "
                       "prototipo:\n%1\n\nInviarle di nuovo? (No: saranno saltate)")
            .arg(lines.join(QLatin1Char('\n'))));
    run.setSendAgain(again);
    return true;
}

// Starts a run over the whole list, or with `retry` over what the last outcome left. The order
// matters: questions and checks come first, while the window is still free, and the running state
// is set just before the start, so that giving up at any question leaves nothing to undo.
void MailSendDialog::send(bool retry)
{
    // The button's state is tested as well as the job's, because while the keyring is answering,
    // or a preview PDF is being made, the button is off and "Riprova i non inviati" could still be
    // clicked.
    if (m_sending.isBusy() || !m_send->isEnabled())
        return;
    if (!retry && !messageTextsAllowRun())
        return;
    // The keyring may take a moment to answer, in an event loop of its own:
    // no second click meanwhile.
    m_send->setEnabled(false);
    QString error;
    const std::shared_ptr<DeliveryRun> run = prepareRun(&error);
    // Switched on again before the result is looked at. On a failure the user can correct the
    // settings and try again; on success setRunning() switches it off shortly after.
    m_send->setEnabled(true);
    if (!run) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title, error);
        return;
    }
    if (!askAboutSentElsewhere(*run))
        return;
    // A null function sets no limit on the letters. A retry passes the outcome's own test of which
    // letters are to be tried again.
    const std::function<bool(const Recipient &)> wanted = retry ? m_outcome.retried() : nullptr;
    // A run that was stopped or broke off goes on where it was: what went is
    // said once the run has begun (MailSending::begun).
    m_runNote->clear();
    // Otherwise the first waiting report of this run would be shown with the address of the last
    // letter of the run before.
    m_sendingTo.clear();
    rememberTexts();
    m_retrying = retry;
    // Marks that a real run is going on: with it reject() asks before closing. It is set before
    // start(), and finished() clears it.
    m_activeRun = run;
    setRunning(true);
    m_current->setText(QStringLiteral("Collegamento al server di posta..."));
    m_sending.start(run, m_run, m_prototypePath, wanted);
}

// Switches the window between editing and sending. The texts and the settings are locked during a
// run, and the results too, as they belong to the run before; moving through the preview and
// closing stay possible. It does not reset the bar at the end, which finished() and testSent() do
// in their own ways.
void MailSendDialog::setRunning(bool running)
{
    for (QWidget *control : { static_cast<QWidget *>(m_send), static_cast<QWidget *>(m_settingsButton),
             static_cast<QWidget *>(m_subject), static_cast<QWidget *>(m_body),
             static_cast<QWidget *>(m_attachment), static_cast<QWidget *>(m_fields),
             static_cast<QWidget *>(m_openPdf), static_cast<QWidget *>(m_sendTest),
             static_cast<QWidget *>(m_resultArea) })
        control->setEnabled(!running);
    m_pause->setEnabled(running);
    m_stop->setEnabled(running);
    // A run stopped while paused ends with "Riprendi" on the button, so the caption is put back at
    // each change of state.
    m_pause->setText(QStringLiteral("Pausa"));
    if (running) {
        m_progress->setRange(0, 0); // busy until the first letter is through
        // The button that started the run has just been disabled and cannot keep the focus.
        m_stop->setFocus();
    }
}

// The caption follows isPaused(). A pause takes hold between two letters: the message in hand is
// finished first, and letterDone() then keeps the line saying that the run waits.
void MailSendDialog::togglePause()
{
    if (m_sending.isPaused()) {
        m_sending.resume();
        m_pause->setText(QStringLiteral("Pausa"));
        m_current->setText(QStringLiteral("Invio ripreso."));
    } else {
        m_sending.pause();
        m_pause->setText(QStringLiteral("Riprendi"));
        m_current->setText(QStringLiteral("In pausa: il messaggio in corso termina, poi l'invio attende."));
    }
}

// Asks the run to end and returns at once. Both buttons go off so that the request is made once,
// and the window stays in its running state until finished() arrives.
void MailSendDialog::stopSending()
{
    m_sending.stop();
    m_pause->setEnabled(false);
    m_stop->setEnabled(false);
    m_current->setText(QStringLiteral("Interruzione: il messaggio in corso termina, poi l'invio si ferma."));
}

void MailSendDialog::letterDone(int done, int total, const DeliveryEntry &entry)
{
    // The first letter through ends the busy display, as a real range replaces 0 to 0. After 3 of
    // 40 letters the bar stands at 3 in a range of 40.
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    const QString told = QStringLiteral("%1: %2").arg(entry.clientName, entry.state);
    // A pause holds the run after this letter: the line keeps saying so.
    if (m_sending.isPaused())
        m_current->setText(QStringLiteral("In pausa (%1 di %2; ultima lettera %3). Premere \"Riprendi\" "
                                          "per continuare.")
                               .arg(done)
                               .arg(total)
                               .arg(told));
    else
        m_current->setText(told);
}

// Brings the window back after a run, whether it was completed, stopped or broken off. The outcome
// is taken in before showResult() reads it, and with m_retrying it is told that the result belongs
// to a retry and not to a fresh run.
void MailSendDialog::finished(const MailSending::Result &result)
{
    m_activeRun.reset();
    m_outcome.take(result, m_retrying);
    setRunning(false);
    // The bar stays where the run ended; a run with nothing to make is full.
    if (m_progress->maximum() == 0) {
        // A maximum of 0 means that no letterDone() came and the bar is still in its busy state.
        // It ends empty when letters were left unreached, and full when there was nothing to do.
        m_progress->setRange(0, 1);
        m_progress->setValue(result.notReached > 0 ? 0 : 1);
    }
    m_current->setText(MailOutcome::ending(result));
    showResult();
    // The close the user confirmed during the run is carried out now. The base class is called
    // directly, because this class's reject() turns away a request while m_closeAfterwards is set
    // and the job still counts as busy.
    if (m_closeAfterwards)
        QDialog::reject();
}

// Fills the result area from m_outcome, which holds the state over the runs of this dialog, and
// switches on just the actions that have something to work on.
void MailSendDialog::showResult()
{
    m_summary->setText(m_outcome.totals(m_services.fax));
    m_notSent->clear();
    m_notSent->addItems(m_outcome.notSent());
    m_resultArea->show();
    m_resultArea->setEnabled(true);
    m_retry->setEnabled(m_outcome.anyLeft());
    m_openUnsendable->setEnabled(!m_outcome.unsendable().isEmpty());
    m_saveReport->setEnabled(!m_outcome.entries().isEmpty());
}

// Opens the letters that cannot be sent in the word processor, through the same GenerationRun that
// prints letters. The dialog itself is the observer, so questions about equipment come to its
// chooseEquipment().
void MailSendDialog::openUnsendable()
{
    if (m_outcome.unsendable().isEmpty())
        return;
    // "The first for all" holds for one generation run. An answer given in an earlier one must not
    // choose silently here.
    m_firstForAll = false;
    GenerationRun run(*m_services.office, m_archive, *this, *m_services.messages);
    (void)run.run(m_prototypePath, m_outcome.unsendable());
}

void MailSendDialog::saveReport()
{
    const QString suggested
        = QDir(QDir::homePath())
              .filePath(LetterFileName::safe(
                  QStringLiteral("Resoconto invio %1").arg(QFileInfo(m_prototypePath).completeBaseName()),
                  QStringLiteral("csv")));
    const QString path = m_services.files->saveFile(
        QStringLiteral("Salva resoconto"), suggested, { QStringLiteral("Resoconto (*.csv)") });
    // An empty path means the user cancelled the file dialog, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!SafeWrite::replace(QFileInfo(path).absoluteFilePath(),
            DeliveryReport::csv(m_outcome.entries(), DeliveryReport::CsvStyle::Spreadsheet), &error))
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title, error);
}

// Builds the receipts table, whose columns receiptsChecked() fills in the same order as the
// headings here. The area stays hidden until checkReceipts() is first used.
void MailSendDialog::buildReceiptsArea()
{
    m_receiptsArea = new QGroupBox(QStringLiteral("Ricevute"), this);
    auto *column = new QVBoxLayout(m_receiptsArea);
    m_receiptsSummary = label(m_receiptsArea, "LabelRicevute");
    column->addWidget(m_receiptsSummary);
    m_receipts = new QTreeWidget(m_receiptsArea);
    m_receipts->setObjectName(QStringLiteral("ListRicevute"));
    m_receipts->setRootIsDecorated(false);
    m_receipts->setHeaderLabels({ QStringLiteral("Cliente"), QStringLiteral("Indirizzo"),
        QStringLiteral("Stato"), QStringLiteral("Data"), QStringLiteral("Motivo") });
    column->addWidget(m_receipts);
    m_openReceipt = button(m_receiptsArea, "CmdApriRicevuta", QStringLiteral("Apri ricevuta"));
    m_printUndelivered
        = button(m_receiptsArea, "CmdStampaNonConsegnati", QStringLiteral("Stampa i non consegnati"));
    column->addLayout(buttonRow({ m_openReceipt, m_printUndelivered }));
    m_receiptsArea->hide();
    layout()->addWidget(m_receiptsArea);
}

// Identifies the mailing in the journal by the prototype, the texts and the sender settings as
// they stand now. The receipt check and the printing of undelivered letters both use it, so after
// a text has been edited they look for the mailing with the new texts.
QString MailSendDialog::mailingKey() const
{
    const MailSettings settings = MailSettings::load(*m_services.settings);
    return MailChannel::mailing(
        { m_prototypePath, texts(), settings.senderName, settings.senderAddress, settings.replyTo })
        .key();
}

// Starts reading the receipts folder and returns; receiptsChecked() shows the result. A missing
// folder setting or password ends it before the receipts area is touched.
void MailSendDialog::checkReceipts()
{
    const MailSettings settings = MailSettings::load(*m_services.settings);
    if (settings.receiptsFolder.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title,
            QStringLiteral("Manca la cartella delle ricevute: indicarla in \"Impostazioni posta...\" "
                           "(\"Cartella ricevute\")."));
        return;
    }
    QString password;
    if (!settings.user.isEmpty()) {
        QString error;
        const std::optional<QString> given
            = m_services.passwords->password(settings.server, settings.user, &error);
        if (!given) {
            m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title, error);
            return;
        }
        password = *given;
    }
    // Off until receiptsChecked(), which switches it on again on success and on failure, so that
    // two checks do not overlap.
    m_checkReceipts->setEnabled(false);
    m_receiptsArea->show();
    m_receiptsSummary->setText(QStringLiteral("Lettura delle ricevute..."));
    m_receiptChecking.start({ { settings.receiptsFolder, settings.user, password, settings.caFile },
        m_services.journalPath, mailingKey() });
}

// Shows the delivery state found for each letter. When the reading failed, the table and
// m_receiptsRead keep what the last good reading gave, and they still match each other.
void MailSendDialog::receiptsChecked(const ReceiptChecking::Result &result)
{
    m_checkReceipts->setEnabled(true);
    if (!result.error.isEmpty()) {
        m_receiptsSummary->setText(QStringLiteral("Ricevute non lette"));
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title, result.error);
        return;
    }
    // Kept for the two buttons below the table: openReceipt() needs the folder of the receipts,
    // printUndelivered() the entries.
    m_receiptsRead = result;
    m_receiptsSummary->setText(result.entries.isEmpty()
            ? QStringLiteral("Nessuna lettera inviata con questo prototipo e questi testi")
            : result.totals);
    m_receipts->clear();
    for (const DeliveryEntry &entry : result.entries) {
        // The time of delivery when there is one, otherwise the time of the entry itself. The
        // state column works the same way and falls back to the sending state while no delivery
        // state is known.
        const QDateTime when = entry.deliveredAt.isValid() ? entry.deliveredAt : entry.time;
        auto *item = new QTreeWidgetItem(m_receipts,
            { QStringLiteral("%1 %2").arg(entry.clientId, entry.clientName), entry.address,
                entry.delivery.isEmpty() ? entry.state : entry.delivery,
                QLocale(QLocale::Italian).toString(when.toLocalTime(), QLocale::ShortFormat),
                entry.deliveryReason });
        // The receipt's identifier travels hidden with the row. openReceipt() builds the file name
        // from it, so the table can be reordered without losing the link.
        item->setData(0, Qt::UserRole, entry.receipt);
    }
}

void MailSendDialog::openReceipt()
{
    const QTreeWidgetItem *item = m_receipts->currentItem();
    const QString sha = item ? item->data(0, Qt::UserRole).toString() : QString();
    // Covers no selected row, a letter without a receipt and a dialog without a viewer. For an
    // identifier "ab12" the file opened is "ab12.eml" in the kept folder.
    if (sha.isEmpty() || !m_services.viewer)
        return;
    m_services.viewer->open(QDir(m_receiptsRead.keptFolder).filePath(sha + QStringLiteral(".eml")));
}

// Prints the letters the receipts show as undelivered and notes them in the journal, so that a
// second press does not print them again. Entries that match no letter of this dialog are left
// out, since there is no Recipient here to print from.
void MailSendDialog::printUndelivered()
{
    const QList<DeliveryEntry> toPrint
        = ReceiptChecking::notYetPrinted(m_services.journalPath, mailingKey(), m_receiptsRead.entries);
    // Those of this dialog's letters; each recorded once it is on its way to paper.
    QList<Recipient> letters;
    QList<DeliveryEntry> printed;
    // Going through m_filled keeps the order of the list on paper. `letters` and `printed` grow
    // together, so what is recorded afterwards is exactly what was handed to the run.
    for (const Recipient &letter : std::as_const(m_filled)) {
        const auto entry = std::find_if(toPrint.cbegin(), toPrint.cend(),
            [&letter](const DeliveryEntry &each) { return each.letterKey == letter.key().text(); });
        if (entry != toPrint.cend()) {
            letters.append(letter);
            printed.append(*entry);
        }
    }
    if (letters.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Information, m_title,
            QStringLiteral(
                "Nessuna lettera da stampare: le lettere non consegnate sono già state stampate."));
        return;
    }
    m_firstForAll = false;
    GenerationRun run(*m_services.office, m_archive, *this, *m_services.messages);
    // A run that was stopped or failed records nothing, so its letters are offered again at the
    // next press, including those it had already made.
    if (run.run(m_prototypePath, letters) != RunOutcome::Completed)
        return;
    QString error;
    // The printing is over by now, so a failure to write the journal can only be reported. The
    // letters would then count as not yet printed next time.
    if (!ReceiptChecking::recordPrinted(m_services.journalPath, mailingKey(), printed, m_clock, &error))
        m_services.messages->show(MessageBoxService::Icon::Exclamation, m_title, error);
}

// Answers which piece of equipment a letter is about, for the sending job as well as for a
// GenerationRun. Once the user has chosen the first for all, the first owned piece is taken
// without a dialog, or none when the client owns none.
std::optional<EquipmentRecordData> MailSendDialog::chooseEquipment(
    const Recipient &letter, const QList<EquipmentRow> &owned)
{
    if (m_firstForAll)
        return owned.isEmpty() ? std::nullopt : std::optional(owned.first().record);
    if (!m_services.chooseEquipment)
        return std::nullopt;
    const EquipmentChoice answer
        = m_services.chooseEquipment(this, m_archive, letter.clientId.text(), letter.client.RagioneSociale);
    // Remembered for the letters that follow, so that the dialog is not shown again for them.
    m_firstForAll = answer.firstForAll;
    return answer.row;
}

// Every way of closing comes through here: Chiudi, Esc and the window's own close button, which
// QDialog turns into a reject. An idle dialog stores its texts and closes, a job without a run is
// stopped and left, and a real run is closed only after a question and once it has ended.
void MailSendDialog::reject()
{
    if (!m_sending.isBusy()) {
        rememberTexts();
        QDialog::reject();
        return;
    }
    // The close has been confirmed already and waits for the message in hand. Asking a second time
    // would change nothing.
    if (m_closeAfterwards)
        return;
    // A preview's PDF is given up without asking.
    if (!m_activeRun) {
        // A test message takes this way too, since sendTestMessage() does not set m_activeRun.
        m_sending.stop();
        QDialog::reject();
        return;
    }
    if (!m_services.messages->ask(m_title,
            QStringLiteral("L'invio è in corso. Interromperlo e chiudere?\nIl "
                           "messaggio in corso termina; le lettere già inviate non "
                           "saranno inviate di nuovo.")))
        return;
    // Set before the stop is asked for, so that finished() is sure to find it and closes the
    // dialog. Until then the window stays open and shows the interruption.
    m_closeAfterwards = true;
    stopSending();
}
