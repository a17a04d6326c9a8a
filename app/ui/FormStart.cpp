/*
 * Gathers a prototype document and a list of recipients, then hands both to a GenerationRun, which
 * reports back through the window's RunObserver methods. load() must succeed before the steps are
 * used, because it creates the archive they dereference. Recipients come from the command line,
 * the client search or the maintenance dialog, and appendRecipient() puts each into m_recipients
 * and the visible list at the same row. Dialogs and messages are reached through Services, whose
 * pointers must outlive the window. A completed run empties the window for the next mailing;
 * another outcome leaves it as it stands.
 */
#include "app/ui/FormStart.h"

#include "app/core/CommandLine.h"
#include "archive/core/ArchiveLocation.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "designer/widgets/CreaPrototipo.h"
#include "merge/core/GenerationRun.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/SettingsStore.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/widgets/FormControls.h"
#include "platform/widgets/HoverBorders.h"
#include "platform/widgets/MainWindowSize.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Twips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

using namespace FormControls;

FormStart::FormStart(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("FormStart"));
    setWindowTitle(QStringLiteral(
        "  Plicora:    Lo strumento semplice per inviare corrispondenza a tutti i tuoi Clienti"));
    setWindowIcon(Pictures::icon(QStringLiteral("app-icon")));
    // Minimise and close are offered but not maximise: the controls sit at fixed positions, with
    // no layout to spread them over a larger window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    buildLayout();
    resize(MainWindowSize::saved());
}

FormStart::~FormStart() = default;

// Coordinates are twips relative to the widget's parent, so the progress bar counts from the
// corner of Frame1, not from that of the window.
void FormStart::place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(Twips::rect(left, top, width, height));
}

// Creates the controls as children of the window or of one of its frames, so Qt deletes them with
// it. What belongs to a chosen prototype, a filled list or a run starts hidden and is shown by the
// step that needs it. Siblings stack in order of creation until the raise() loop near the end
// changes that.
void FormStart::buildLayout()
{
    auto pictureBox = [this](const QString &name, const QString &picture, int left, int top) {
        auto *box = new PictureBox(this);
        box->setObjectName(name);
        // Placed before the picture is set, because the picture is requested at the box's final
        // pixel size.
        place(box, left, top, 660, 735);
        box->setPixmap(Pictures::pixmap(picture, box->size()));
        return box;
    };

    m_frame2 = new QFrame(this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setFrameShape(QFrame::Box);
    m_frame2->setFrameShadow(QFrame::Sunken);
    place(m_frame2, 0, -30, 6735, 1290);

    const QRect logo = Twips::rect(240, 240, 750, 750);
    m_picture4 = pictureLabel(
        m_frame2, QStringLiteral("Picture4"), logo, Pictures::pixmap(QStringLiteral("logo"), logo.size()));

    m_labelTitolo = textLabel(m_frame2, QStringLiteral("LabelTitolo"), QStringLiteral("Plicora"), 1095, 345,
        FormControls::font(QStringLiteral("Arial Black"), 18, true));
    setTextColour(m_labelTitolo, DarkRed);

    m_label5 = wrappedLabel(m_frame2, QStringLiteral("Label5"), Twips::rect(2880, 480, 3735, 555), DarkRed);
    m_label5->setText(QStringLiteral("Per creare Lettere e Fax combinate con i dati dei tuoi clienti."));
    m_label5->setFont(FormControls::font(sansSerif(), 8.25, true));

    const QFont stepFont = FormControls::font(sansSerif(), 13.5);
    const QFont smallBold = FormControls::font(sansSerif(), 8.25, true);

    m_picture1 = pictureBox(QStringLiteral("Picture1"), QStringLiteral("tile1"), 240, 1320);
    m_label3 = textLabel(this, QStringLiteral("Label3"),
        QStringLiteral("Scegli una Lettera / Fax Prototipo già creata"), 1080, 1350, stepFont);
    setTextColour(m_label3, Blue);

    // This label is also the window's record of the chosen prototype: prototypeChosen() and
    // prototypePath() read it back, so its text must stay the bare path, without a prefix or
    // shortening.
    m_labelFile = new QLabel(this);
    m_labelFile->setObjectName(QStringLiteral("LabelFile"));
    m_labelFile->setFrameShape(QFrame::Box);
    m_labelFile->setLineWidth(1);
    place(m_labelFile, 1080, 1710, 5775, 345);
    m_labelFile->hide();

    m_command1 = new QToolButton(this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setText(QStringLiteral("Crea Prototipo"));
    m_command1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_command1->setIcon(Pictures::icon(QStringLiteral("crea-prototipo")));
    place(m_command1, 6930, 1440, 1335, 1230);
    m_command1->setIconSize(QSize(48, 48));

    m_label4 = textLabel(this, QStringLiteral("Label4"),
        QStringLiteral("Elenco Clienti a cui inviare la Corrispondenza :"), 1080, 2595, smallBold);
    m_label4->hide();

    m_cmdIngrandisci = new QPushButton(QStringLiteral("MAX"), this);
    m_cmdIngrandisci->setObjectName(QStringLiteral("CmdIngrandisci"));
    place(m_cmdIngrandisci, 6120, 2565, 735, 255);
    m_cmdIngrandisci->hide();

    m_listNomi = new QListWidget(this);
    m_listNomi->setObjectName(QStringLiteral("ListNomi"));
    // Without this policy Qt does not emit customContextMenuRequested, and showListMenu() would
    // not be reached.
    m_listNomi->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listNomi, &QWidget::customContextMenuRequested, this, &FormStart::showListMenu);
    m_listNomi->setFont(FormControls::font(sansSerif(), 8));
    place(m_listNomi, 1080, 2805, 5775, 1230);
    m_listNomi->hide();

    auto pictureButton = [this](const QString &name, const QString &picture, const QString &tip, int top) {
        QToolButton *button
            = FormControls::pictureButton(this, name, Twips::rect(6990, top, 915, 570), Pictures::icon(picture));
        button->setToolTip(tip);
        button->hide();
        return button;
    };
    m_cmdAddName = pictureButton(
        QStringLiteral("CmdAddName"), QStringLiteral("add-name"), QStringLiteral("Aggiunge Cliente"), 2880);
    m_cmdDeletename = pictureButton(QStringLiteral("CmdDeletename"), QStringLiteral("delete-name"),
        QStringLiteral("Cancella il Cliente Selezionato"), 3465);

    m_picture2 = pictureBox(QStringLiteral("Picture2"), QStringLiteral("tile2"), 240, 3000);
    m_label1 = textLabel(this, QStringLiteral("Label1"), QStringLiteral("Scegli i clienti a cui inviarla"), 1080,
        3360, stepFont);
    setTextColour(m_label1, Blue);

    m_labelQuanti = textLabel(this, QStringLiteral("LabelQuanti"), QString(), 6720, 4080, smallBold);
    m_labelQuanti->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_picture3 = pictureBox(QStringLiteral("Picture3"), QStringLiteral("tile3"), 240, 4680);
    m_label2 = textLabel(
        this, QStringLiteral("Label2"), QStringLiteral("Crea i Documenti da stampare"), 1080, 5040, stepFont);
    setTextColour(m_label2, Blue);

    m_frame1 = new QGroupBox(QStringLiteral("  Creazione in Corso   ....  "), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    place(m_frame1, 1680, 4800, 6255, 1215);
    // Being raised is not enough to cover the caption of step 3: without a filled background the
    // caption would show through the frame.
    m_frame1->setAutoFillBackground(true);
    m_progressBar = new QProgressBar(m_frame1);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setTextVisible(false);
    place(m_progressBar, 240, 360, 5895, 375);
    m_labelRagSoc = new QLabel(m_frame1);
    m_labelRagSoc->setObjectName(QStringLiteral("LabelRagSoc"));
    place(m_labelRagSoc, 240, 840, 5295, 255);
    m_frame1->hide();

    auto *hover = new HoverBorders(this);
    hover->add(m_picture1, m_label3);
    hover->add(m_picture2, m_label1);
    hover->add(m_picture3, m_label2);

    // Labels are drawn beneath the other controls, so the list and the
    // progress frame cover the step captions they overlap.
    for (QWidget *control : {static_cast<QWidget *>(m_listNomi), static_cast<QWidget *>(m_frame1),
             static_cast<QWidget *>(m_command1), static_cast<QWidget *>(m_cmdIngrandisci),
             static_cast<QWidget *>(m_cmdAddName), static_cast<QWidget *>(m_cmdDeletename)})
        control->raise();

    connect(m_picture1, &PictureBox::clicked, this, &FormStart::choosePrototype);
    connect(m_picture2, &PictureBox::clicked, this, &FormStart::startStep2);
    connect(m_picture3, &PictureBox::clicked, this, &FormStart::startStep3);
    connect(m_cmdAddName, &QToolButton::clicked, this, &FormStart::addRecipient);
    connect(m_cmdDeletename, &QToolButton::clicked, this, &FormStart::removeRecipient);
    connect(m_cmdIngrandisci, &QPushButton::clicked, this, &FormStart::toggleListSize);
    connect(m_command1, &QToolButton::clicked, this, &FormStart::createPrototype);
}

// The order matters: the archive comes first, since the command line client is looked up in it. A
// client that is not found does not make start-up fail; the window then opens with an empty list.
bool FormStart::load(const QStringList &arguments)
{
    ArchiveLocation location(*m_services.files, *m_services.messages);
    const QString archivePath = location.TrovaDatabase();
    // Leaving here keeps m_archive empty, so nothing that dereferences it may be called
    // afterwards.
    if (archivePath.isEmpty())
        return false;
    m_archive.emplace(archivePath);

    resize(MainWindowSize::saved());

    m_services.settings->setValue(
        QStringLiteral("Contabra"), QStringLiteral("Find"), QStringLiteral("Plicora"), QStringLiteral("OK"));
    m_services.settings->setValue(QStringLiteral("Contabra"), QStringLiteral("Find"),
        QStringLiteral("Plicora_Path"), AppPaths::programFolder());

    CommandLineClientId = CommandLine::clientId(arguments);
    if (!CommandLineClientId.isEmpty())
        takeCommandLineRecipient();
    return true;
}

// Reads m_recipients, whereas listNomi() reads the widget. The two agree row by row only because
// each addition, removal and clearing touches both.
QStringList FormStart::listId() const
{
    QStringList ids;
    for (const Recipient &recipient : m_recipients)
        ids.append(recipient.clientId.text());
    return ids;
}

QStringList FormStart::listNomi() const
{
    QStringList names;
    for (int i = 0; i < m_listNomi->count(); ++i)
        names.append(m_listNomi->item(i)->text());
    return names;
}

// isHidden() asks about the label's own state; isVisible() would also be false while the window
// itself is not yet shown. Both tests count: a label shown without text is no choice, and neither
// is the text of a hidden one.
bool FormStart::prototypeChosen() const
{
    return !m_labelFile->isHidden() && !m_labelFile->text().isEmpty();
}

QString FormStart::prototypePath() const
{
    return m_labelFile->text();
}

void FormStart::choosePrototype()
{
    const QString chosen = m_services.files->openFile(QStringLiteral("Seleziona il Documento da Utilizzare"),
        AppPaths::bundledFilesFolder(),
        { QStringLiteral("Documento (*.doc *.docx *.odt *.rtf)"), QStringLiteral("Tutti i file (*.*)") });
    // A cancelled dialog keeps the former prototype and its recipients.
    if (chosen.isEmpty())
        return;
    m_labelFile->setText(chosen);
    m_labelFile->show();
    // A new prototype starts a new list, unless a command line client is still pending. That
    // client was listed before a prototype could be chosen and must survive the choice;
    // startStep3() ends the exception once a run completes.
    if (CommandLineClientId.isEmpty())
        clearList();
}

void FormStart::clearList()
{
    m_recipients.clear();
    m_listNomi->clear();
}

// The list grows only here, name and letter together, so that row n of the widget stays
// m_recipients[n]. The parameter is a copy, so emptying its client record leaves the caller's data
// alone.
void FormStart::appendRecipient(Recipient recipient)
{
    m_listNomi->addItem(recipient.name);
    // The run reads the client again, as it is then.
    recipient.client = ClientRecordData();
    m_recipients.append(recipient);
}

// An empty ID in the record read back means that the archive has no such client, and the list
// stays empty. CommandLineClientId is kept either way.
void FormStart::takeCommandLineRecipient()
{
    clearList();
    const ClientId id(CommandLineClientId);
    const ClientRecordData client = GetItemCliente(*m_archive, id);
    if (client.ID.isEmpty())
        return;
    appendRecipient({ id, client.RagioneSociale });
    // Only the list appears now; its buttons, caption and count wait for showListArea().
    m_listNomi->show();
}

// The list area opens by what the list holds, not by the search's answer: after a cancelled search
// it still appears if a command line client is already listed.
void FormStart::startStep2()
{
    if (!prototypeChosen()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, QStringLiteral("Dati Mancanti"),
            QStringLiteral("Selezionare prima un Documento da utilizzare."));
        return;
    }
    addRecipient();
    if (m_listNomi->count() > 0)
        showListArea();
}

void FormStart::showListArea()
{
    for (QWidget *widget : { static_cast<QWidget *>(m_listNomi), static_cast<QWidget *>(m_cmdDeletename),
             static_cast<QWidget *>(m_cmdAddName), static_cast<QWidget *>(m_cmdIngrandisci),
             static_cast<QWidget *>(m_label4) })
        widget->show();
    // Moves the button up from 1440 to 825, so that with its height of 1230 it ends at 2055, well
    // above the add button at 2880. resetMainWindow() moves it back.
    moveTop(m_command1, 825);
    m_labelQuanti->show();
}

// The search has three kinds of answer. Several identifiers are read in one go and pass through
// appendRecipients(); a single one is checked here, with its own notice if already listed; a
// cancelled search or a missing callback goes on as an empty identifier to the number test below.
void FormStart::addRecipient()
{
    const std::optional<QStringList> chosen
        = m_services.searchClient ? m_services.searchClient(this, *m_archive) : std::nullopt;
    if (chosen && chosen->size() > 1) {
        QList<ClientId> ids;
        for (const QString &id : *chosen)
            ids.append(ClientId(id));
        // The archive is read before appendRecipients() starts, so a DatabaseError is logged with
        // the list still as it was, never half extended.
        try {
            appendRecipients(RecipientSelection::byIds(ArchiveDatabase::open(m_archive->path()), ids));
        } catch (const DatabaseError &e) {
            m_archive->WriteErrorLog(
                QStringLiteral("Errore nella Gestione dell'archivio: Funzione addRecipient\r\n") + e.description());
        }
        return;
    }
    const ClientId id(chosen && !chosen->isEmpty() ? chosen->first() : QString());
    if (!(id.number() > 0))
        return;
    // Looked for before the client is read, so a repeat costs no archive access. std::as_const
    // keeps the loop from detaching the shared list.
    for (const Recipient &listed : std::as_const(m_recipients)) {
        if (listed.clientId == id) {
            m_services.messages->show(MessageBoxService::Icon::Information, QStringLiteral("Ricerca Cliente"),
                QStringLiteral("Il cliente è stato già selezionato nell'elenco."));
            return;
        }
    }
    const ClientRecordData client = GetItemCliente(*m_archive, id);
    // Listed under the identifier the archive's record carries, not the one the search returned.
    appendRecipient({ ClientId(client.ID), client.RagioneSociale });
    updateCount();
}

// Works in three passes: the clients listed before the call, the rows each client has in the
// input, then the additions. With client 5 listed and rows for 5, 7, 7 and 9 coming in, 7 is added
// once without a fixed equipment row, 9 is added with its own row, and one notice covers 5.
void FormStart::appendRecipients(const QList<Recipient> &recipients)
{
    // The list's rules for many at once: a client already listed is not
    // added again, and the notice says so once, not once per client.
    QSet<ClientId> listedBefore;
    for (const Recipient &listed : std::as_const(m_recipients))
        listedBefore.insert(listed.clientId);
    // operator[] starts a new client's count at 0, so the first row brings it to 1.
    QHash<ClientId, int> rowsDue;
    for (const Recipient &recipient : recipients)
        ++rowsDue[recipient.clientId];

    // Kept apart from listedBefore because the two cases differ: a client listed earlier raises
    // the notice, while a further row of one added in this call is passed over silently.
    QSet<ClientId> added;
    bool alreadyListed = false;
    // Taken by value, since the equipment fields may be cleared below and the input is const.
    for (Recipient recipient : recipients) {
        const ClientId &id = recipient.clientId;
        // A client the archive does not hold has no name: not a recipient.
        if (!(id.number() > 0) || recipient.name.isEmpty())
            continue;
        if (listedBefore.contains(id)) {
            alreadyListed = true;
            continue;
        }
        if (added.contains(id))
            continue; // another due row of a client added just now
        added.insert(id);
        // A client with several rows due is asked about during the run.
        if (rowsDue.value(id) > 1) {
            // Keeping the first row's values would tie the letter to that row, though the client
            // has others due.
            recipient.autoid = 0;
            recipient.targa.clear();
        }
        appendRecipient(recipient);
    }
    if (!added.isEmpty())
        updateCount();
    // Shown after the additions, so the user reads it over a finished list and an updated count.
    if (alreadyListed) {
        m_services.messages->show(MessageBoxService::Icon::Information, QStringLiteral("Ricerca Cliente"),
            QStringLiteral("Il cliente è stato già selezionato nell'elenco."));
    }
}

// Unlike startStep2(), this asks for no prototype, so it also works on a list holding just a
// command line client. Cancelling and finding nothing both change nothing. The list area opens
// even if the due clients were all listed already.
void FormStart::addMaintenanceDue()
{
    if (!m_services.findMaintenanceDue)
        return;
    const std::optional<QList<Recipient>> due = m_services.findMaintenanceDue(this, *m_archive);
    if (!due || due->isEmpty())
        return;
    appendRecipients(*due);
    if (m_listNomi->count() > 0)
        showListArea();
}

void FormStart::showListMenu(const QPoint &at)
{
    // popup() returns at once, so the menu must outlive this function: it lives on the heap and
    // deletes itself when closed.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Aggiungi clienti con manutenzione in scadenza..."), this,
        &FormStart::addMaintenanceDue);
    // A scroll area reports the position in its viewport's coordinates, so the viewport does the
    // mapping; the list's own origin would be off by its frame.
    menu->popup(m_listNomi->viewport()->mapToGlobal(at));
}

void FormStart::removeRecipient()
{
    const QList<QListWidgetItem *> selected = m_listNomi->selectedItems();
    if (selected.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation,
            QStringLiteral("Elimina Nome dall'elenco"), QStringLiteral("Selezionare prima un nominativo."));
        return;
    }
    // Read before either list changes, because the same index serves both removals.
    const int row = m_listNomi->row(selected.constFirst());
    m_recipients.removeAt(row);
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete m_listNomi->takeItem(row);
    // Qt makes the neighbouring entry current and selected; the user has not
    // chosen it, so a second click must not remove it.
    m_listNomi->selectionModel()->clear();
    updateCount();
}

void FormStart::updateCount()
{
    m_labelQuanti->setText(QString::number(m_recipients.size()) + QStringLiteral(" Nominativi"));
    // Without this the label keeps its former width, and a count with more digits could be cut
    // off.
    m_labelQuanti->adjustSize();
}

// The button's caption is the only record of the state: "CHIUDI" means the list is enlarged.
// Changing that text in one place alone would break the toggle. While enlarged, the pictures that
// start the steps are hidden.
void FormStart::toggleListSize()
{
    const bool restore = m_cmdIngrandisci->text() == QStringLiteral("CHIUDI");
    if (!restore) {
        m_cmdIngrandisci->setText(QStringLiteral("CHIUDI"));
        moveTop(m_cmdIngrandisci, 1300);
        m_cmdIngrandisci->move(m_cmdAddName->x(), m_cmdIngrandisci->y());
        moveTop(m_listNomi, 1410);
        // Far taller than the window, which clips the list at its lower edge.
        m_listNomi->resize(m_listNomi->width(), Twips::toPixels(550000));
        moveTop(m_cmdAddName, 1700);
        // 585 twips is the distance between the two buttons in the normal layout, 3465 less 2880.
        m_cmdDeletename->move(m_cmdDeletename->x(), m_cmdAddName->y() + Twips::toPixels(585));
        moveTop(m_label4, 1250);
        m_listNomi->setFont(FormControls::font(sansSerif(), 12));
        m_picture1->hide();
        m_picture2->hide();
        m_picture3->hide();
        m_labelFile->hide();
        m_command1->hide();
        m_labelQuanti->move(m_cmdDeletename->x(), m_labelQuanti->y());
    } else {
        // The positions below repeat those in buildLayout(), so a control moved there must be
        // moved here too. Command1 is shown again without being moved, and keeps the place
        // showListArea() gave it.
        m_cmdIngrandisci->setText(QStringLiteral("MAX"));
        m_picture1->show();
        m_picture2->show();
        m_picture3->show();
        m_labelFile->show();
        m_command1->show();
        moveTop(m_cmdIngrandisci, 2565);
        moveTop(m_listNomi, 2805);
        m_listNomi->resize(m_listNomi->width(), Twips::toPixels(1300));
        moveTop(m_cmdAddName, 2880);
        moveTop(m_cmdDeletename, 3465);
        moveTop(m_label4, 2595);
        m_listNomi->setFont(FormControls::font(sansSerif(), 8));
        moveLeft(m_cmdIngrandisci, 6120);
        moveLeft(m_labelQuanti, 6720);
    }
}

// The window passes itself as the observer, so the report methods below are called while run() is
// still at work. Without a prototype an empty path is passed on, with no message from here.
void FormStart::startStep3()
{
    GenerationRun run(*m_services.office, *m_archive, *this, *m_services.messages);
    const auto outcome = run.run(prototypeChosen() ? prototypePath() : QString(), m_recipients);
    // Once cleared, the next prototype chosen starts with an empty list. After any other outcome
    // the identifier stays, so choosing another prototype for a new attempt keeps the recipient.
    if (outcome == GenerationRun::Outcome::Completed)
        CommandLineClientId.clear();
}

void FormStart::createPrototype()
{
    CreaPrototipo::run(this, *m_services.office);
}

std::optional<EquipmentRecordData> FormStart::chooseEquipment(
    const Recipient &letter, const QList<EquipmentRow> &)
{
    // Without a chooser the answer is the same as when the user leaves without choosing.
    if (!m_services.chooseEquipment)
        return std::nullopt;
    return m_services.chooseEquipment(this, *m_archive, letter.clientId.text());
}

void FormStart::runStarted(int recipients)
{
    m_frame1->show();
    m_progressBar->setMinimum(0);
    // One step more than there are recipients, so the bar is not full while the output is still
    // being prepared: with 3 recipients, the last copy brings it to 3 of 4.
    m_progressBar->setMaximum(recipients + 1);
    m_progressBar->setValue(0);
    // copyDone() reads the elapsed time, which is undefined for a timer that was never started.
    m_sinceRepaint.start();
}

void FormStart::fillingCopy(const QString &clientName)
{
    m_labelRagSoc->setText(QStringLiteral("Creazione Documento per ") + clientName);
}

void FormStart::copyDone(int done, int, const Recipient &)
{
    m_progressBar->setValue(done);
    // Repaint now and then while the run holds the thread, without taking input.
    if (m_sinceRepaint.elapsed() > 50) {
        // A click let through here could start a second run or change the list under the current
        // one. Qt does not discard the input held back; it is delivered once events are processed
        // normally again.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceRepaint.restart();
    }
}

void FormStart::outputReady()
{
    m_frame1->hide();
}

void FormStart::runFinished(RunOutcome outcome)
{
    // A failed run leaves the window as it found it: the list, the prototype
    // and the progress frame where the run stopped.
    if (outcome == RunOutcome::Completed)
        resetMainWindow();
}

// Returns to the state before step 1. Emptying and hiding LabelFile makes prototypeChosen() false,
// so step 2 asks for a document again.
void FormStart::resetMainWindow()
{
    m_labelFile->setText(QString());
    m_labelFile->hide();
    clearList();
    m_listNomi->hide();
    m_cmdDeletename->hide();
    m_cmdAddName->hide();
    m_cmdIngrandisci->hide();
    m_label4->hide();
    m_labelRagSoc->setText(QString());
    moveTop(m_command1, 1440);
    m_labelQuanti->hide();
}
