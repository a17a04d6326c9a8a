/*
 * Builds the main window from positions in twips and leads the user through three steps: choose a
 * prototype, list the recipients, generate the letters. load must succeed before anything that
 * reads the archive, because m_archive is empty until then. m_recipients and the rows of
 * m_listNomi are kept in step, index by index. startStep3 runs the generation on the thread of
 * m_task; PostedRun carries its reports and questions back to the window, and endRun gives the
 * controls back. m_run holds a value from startStep3 to endRun, and that is how the other methods
 * know a run is going on.
 */
#include "app/ui/FormStart.h"

#include "app/core/CommandLine.h"
#include "app/ui/PrototypeCheckDialog.h"
#include "archive/core/ArchiveLocation.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "designer/widgets/CreaPrototipo.h"
#include "merge/core/GenerationRun.h"
#include "merge/post/PostalRun.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/SettingsStore.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/office/LibreOffice.h"
#include "platform/widgets/FormControls.h"
#include "platform/widgets/HelpKey.h"
#include "platform/widgets/HoverBorders.h"
#include "platform/widgets/MainWindowSize.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <algorithm>

using namespace FormControls;

// Builds the controls but opens no archive: that is left to load, which can fail. The window flags
// leave out the maximise button.
FormStart::FormStart(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("FormStart"));
    setWindowTitle(QStringLiteral(
        "  Plicora:    Lo strumento semplice per inviare corrispondenza a tutti i tuoi Clienti"));
    setWindowIcon(Pictures::icon(QStringLiteral("app-icon")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    buildLayout();
    resize(MainWindowSize::saved());
}

FormStart::~FormStart() = default;

// Takes twips relative to the widget's parent; Twips::rect does the conversion to pixels.
void FormStart::place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(Twips::rect(left, top, width, height));
}

// The order matters at the end: stackControls and connectControls use the pointers that the build
// methods before them set.
void FormStart::buildLayout()
{
    buildHeader();
    buildStep1();
    buildListArea();
    buildStep2();
    buildStep3();
    buildProgressFrame();
    buildArchiveLine();
    stackControls();
    connectControls();
}

PictureBox *FormStart::stepPicture(const QString &name, const QString &picture, int left, int top)
{
    auto *box = new PictureBox(this);
    box->setObjectName(name);
    // Placed before the picture is loaded, because the pixmap is asked for in the size the box has
    // by then.
    place(box, left, top, 660, 735);
    box->setPixmap(Pictures::pixmap(picture, box->size()));
    return box;
}

QLabel *FormStart::stepCaption(const QString &name, const QString &text, int left, int top)
{
    QLabel *caption = textLabel(this, name, text, left, top, FormControls::font(sansSerif(), 13.5));
    setTextColour(caption, Blue);
    return caption;
}

void FormStart::buildHeader()
{
    m_frame2 = new QFrame(this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setFrameShape(QFrame::Box);
    m_frame2->setFrameShadow(QFrame::Sunken);
    // Starts 30 twips above the window, so the upper edge of the frame falls outside it. The
    // controls below are children of the frame, and their positions count from its corner.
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
}

void FormStart::buildStep1()
{
    m_picture1 = stepPicture(QStringLiteral("Picture1"), QStringLiteral("tile1"), 240, 1320);
    m_label3 = stepCaption(QStringLiteral("Label3"),
        QStringLiteral("Scegli una Lettera / Fax Prototipo già creata"), 1080, 1350);

    // Not just a display: its text is where the path of the chosen prototype is kept, and
    // prototypePath reads it back from here.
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

    // Under the chosen prototype's name, clear of the list that opens below.
    m_cmdControllaPrototipo = new QPushButton(QStringLiteral("Controlla prototipo"), this);
    m_cmdControllaPrototipo->setObjectName(QStringLiteral("CmdControllaPrototipo"));
    m_cmdControllaPrototipo->setToolTip(
        QStringLiteral("Cerca nel prototipo i marcatori scritti male, prima di creare le lettere"));
    m_cmdControllaPrototipo->setFont(FormControls::font(sansSerif(), 8.25, true));
    setTextColour(m_cmdControllaPrototipo, Blue);
    m_cmdControllaPrototipo->setAutoDefault(false);
    place(m_cmdControllaPrototipo, 5070, 2115, 1785, 375);
}

// Everything here is created hidden, and showListArea reveals it once there are recipients. The
// explicit hide is needed because a child that was never hidden appears together with its window.
void FormStart::buildListArea()
{
    m_label4 = textLabel(this, QStringLiteral("Label4"),
        QStringLiteral("Elenco Clienti a cui inviare la Corrispondenza :"), 1080, 2595,
        FormControls::font(sansSerif(), 8.25, true));
    m_label4->hide();

    m_cmdIngrandisci = new QPushButton(QStringLiteral("MAX"), this);
    m_cmdIngrandisci->setObjectName(QStringLiteral("CmdIngrandisci"));
    place(m_cmdIngrandisci, 6120, 2565, 735, 255);
    m_cmdIngrandisci->hide();

    m_listNomi = new QListWidget(this);
    m_listNomi->setObjectName(QStringLiteral("ListNomi"));
    // Makes the list emit customContextMenuRequested, which connectControls ties to the step menu.
    m_listNomi->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listNomi->setFont(FormControls::font(sansSerif(), 8));
    place(m_listNomi, 1080, 2805, 5775, 1230);
    m_listNomi->hide();

    auto pictureButton = [this](const QString &name, const QString &picture, const QString &tip, int top) {
        QToolButton *button = FormControls::pictureButton(
            this, name, Twips::rect(6990, top, 915, 570), Pictures::icon(picture));
        button->setToolTip(tip);
        button->hide();
        return button;
    };
    m_cmdAddName = pictureButton(
        QStringLiteral("CmdAddName"), QStringLiteral("add-name"), QStringLiteral("Aggiunge Cliente"), 2880);
    m_cmdDeletename = pictureButton(QStringLiteral("CmdDeletename"), QStringLiteral("delete-name"),
        QStringLiteral("Cancella il Cliente Selezionato"), 3465);
}

void FormStart::buildStep2()
{
    m_picture2 = stepPicture(QStringLiteral("Picture2"), QStringLiteral("tile2"), 240, 3000);
    m_label1 = stepCaption(
        QStringLiteral("Label1"), QStringLiteral("Scegli i clienti a cui inviarla"), 1080, 3360);

    // Empty until updateCount writes the first number.
    m_labelQuanti = textLabel(this, QStringLiteral("LabelQuanti"), QString(), 6720, 4080,
        FormControls::font(sansSerif(), 8.25, true));
    m_labelQuanti->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void FormStart::buildStep3()
{
    m_picture3 = stepPicture(QStringLiteral("Picture3"), QStringLiteral("tile3"), 240, 4680);
    m_label2
        = stepCaption(QStringLiteral("Label2"), QStringLiteral("Crea i Documenti da stampare"), 1080, 5040);

    // The letters by e-mail instead of on paper: beside step 3, clear of its
    // caption, where the progress frame covers it during a run.
    m_cmdInviaEmail = new QPushButton(QStringLiteral("Invia per e-mail..."), this);
    m_cmdInviaEmail->setObjectName(QStringLiteral("CmdInviaEmail"));
    m_cmdInviaEmail->setToolTip(QStringLiteral("Invia a ogni cliente la sua lettera in PDF per e-mail"));
    m_cmdInviaEmail->setFont(FormControls::font(sansSerif(), 8.25, true));
    setTextColour(m_cmdInviaEmail, Blue);
    m_cmdInviaEmail->setAutoDefault(false);
    place(m_cmdInviaEmail, 6120, 4995, 1785, 375);
    // Sits right above the mail button: 4590 + 375 = 4965, and the mail button begins at 4995.
    m_cmdInviaFax = new QPushButton(QStringLiteral("Invia per fax..."), this);
    m_cmdInviaFax->setObjectName(QStringLiteral("CmdInviaFax"));
    m_cmdInviaFax->setToolTip(
        QStringLiteral("Invia a ogni cliente la sua lettera per fax, al numero Tel 2/Fax"));
    m_cmdInviaFax->setFont(FormControls::font(sansSerif(), 8.25, true));
    setTextColour(m_cmdInviaFax, Blue);
    m_cmdInviaFax->setAutoDefault(false);
    place(m_cmdInviaFax, 6120, 4590, 1785, 375);
}

void FormStart::buildProgressFrame()
{
    m_frame1 = new QGroupBox(QStringLiteral("  Creazione in Corso   ....  "), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    place(m_frame1, 1680, 4800, 6255, 1215);
    // A child widget does not paint its own background by default; without this the controls under
    // the frame would show through it.
    m_frame1->setAutoFillBackground(true);
    m_progressBar = new QProgressBar(m_frame1);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setTextVisible(false);
    place(m_progressBar, 240, 360, 5895, 375);
    m_labelRagSoc = new QLabel(m_frame1);
    m_labelRagSoc->setObjectName(QStringLiteral("LabelRagSoc"));
    place(m_labelRagSoc, 240, 840, 4455, 255);
    m_cmdInterrompi = new QPushButton(QStringLiteral("Interrompi"), m_frame1);
    m_cmdInterrompi->setObjectName(QStringLiteral("CmdInterrompi"));
    m_cmdInterrompi->setToolTip(QStringLiteral("Interrompe la creazione dei documenti (Esc)"));
    m_cmdInterrompi->setAutoDefault(false);
    place(m_cmdInterrompi, 4815, 780, 1320, 375);
    // Enabled only while a run is on; setControlsEnabled switches it the opposite way to the other
    // controls.
    m_cmdInterrompi->setEnabled(false);
    m_frame1->hide();
}

// Which archive the letters read, and the way to another one.
void FormStart::buildArchiveLine()
{
    m_labelArchivio = new QLabel(this);
    m_labelArchivio->setObjectName(QStringLiteral("LabelArchivio"));
    // The path is shown literally. Left to itself, a QLabel guesses whether its text is rich text,
    // and a folder name could look like markup.
    m_labelArchivio->setTextFormat(Qt::PlainText);
    m_labelArchivio->setFont(FormControls::font(sansSerif(), 8));
    place(m_labelArchivio, 240, 5760, 6135, 255);
    m_cmdScegliArchivio = new QPushButton(QStringLiteral("Scegli archivio..."), this);
    m_cmdScegliArchivio->setObjectName(QStringLiteral("CmdScegliArchivio"));
    m_cmdScegliArchivio->setAutoDefault(false);
    place(m_cmdScegliArchivio, 6480, 5700, 1785, 375);
    // The help, at the top right beside the heading.
    place(HelpKey::attach(*this, m_services.viewer, QStringLiteral("finestra")), 7980, 120, 375, 375);
}

// Labels are drawn beneath the other controls, so the list and the progress
// frame cover the step captions they overlap.
void FormStart::stackControls()
{
    // Each raise puts a widget above its siblings, so the fax button, raised first, ends up below
    // the ones that follow. The progress frame can then cover it, and so can the enlarged list,
    // which reaches down towards the mail button.
    m_cmdInviaFax->raise();
    for (QWidget *control : { static_cast<QWidget *>(m_listNomi), static_cast<QWidget *>(m_cmdInviaEmail),
             static_cast<QWidget *>(m_frame1), static_cast<QWidget *>(m_command1),
             static_cast<QWidget *>(m_cmdIngrandisci), static_cast<QWidget *>(m_cmdAddName),
             static_cast<QWidget *>(m_cmdDeletename) })
        control->raise();
}

void FormStart::connectControls()
{
    // The window's own menu, reachable before the list appears.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { showStepMenu(this, at); });
    // A scroll area gives this position in the coordinates of its viewport, so the viewport is
    // passed as the source that showStepMenu maps from.
    connect(m_listNomi, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { showStepMenu(m_listNomi->viewport(), at); });

    auto *hover = new HoverBorders(this);
    hover->add(m_picture1, m_label3);
    hover->add(m_picture2, m_label1);
    hover->add(m_picture3, m_label2);

    connect(m_picture1, &PictureBox::clicked, this, &FormStart::choosePrototype);
    connect(m_picture2, &PictureBox::clicked, this, &FormStart::startStep2);
    connect(m_picture3, &PictureBox::clicked, this, &FormStart::startStep3);
    connect(m_cmdAddName, &QToolButton::clicked, this, &FormStart::addRecipient);
    connect(m_cmdDeletename, &QToolButton::clicked, this, &FormStart::removeRecipient);
    connect(m_cmdIngrandisci, &QPushButton::clicked, this, &FormStart::toggleListSize);
    connect(m_command1, &QToolButton::clicked, this, &FormStart::createPrototype);
    connect(m_cmdInterrompi, &QPushButton::clicked, this, &FormStart::stopRun);
    connect(m_cmdScegliArchivio, &QPushButton::clicked, this, &FormStart::chooseArchive);
    // A lambda rather than the method itself: clicked carries a bool, which would otherwise arrive
    // as the fax argument.
    connect(m_cmdInviaEmail, &QPushButton::clicked, this, [this] { sendByMail(); });
    connect(m_cmdInviaFax, &QPushButton::clicked, this, [this] { sendByMail(true); });
    connect(m_cmdControllaPrototipo, &QPushButton::clicked, this, &FormStart::checkPrototype);
}

// Finds and opens the archive, then takes the client named on the command line, if there is one.
// False means that no archive was found; m_archive is then still empty, and the methods that
// dereference it must not be called.
bool FormStart::load(const QStringList &arguments)
{
    ArchiveLocation location(*m_services.files, *m_services.messages);
    const QString archivePath = location.TrovaDatabase();
    if (archivePath.isEmpty())
        return false;
    m_archive.emplace(archivePath);
    showArchive();

    resize(MainWindowSize::saved());

    // These two values leave a record in the settings that the program is present and which folder
    // it runs from.
    m_services.settings->setValue(
        QStringLiteral("Contabra"), QStringLiteral("Find"), QStringLiteral("Plicora"), QStringLiteral("OK"));
    m_services.settings->setValue(QStringLiteral("Contabra"), QStringLiteral("Find"),
        QStringLiteral("Plicora_Path"), AppPaths::programFolder());

    // Kept as a member because it matters after loading too: while it is set, choosePrototype does
    // not empty the list.
    CommandLineClientId = CommandLine::clientId(arguments);
    if (!CommandLineClientId.isEmpty())
        takeCommandLineRecipient();
    return true;
}

// Gives the identifiers in the order of the rows, so entry i here belongs to entry i of listNomi.
// A client listed for two pieces of equipment appears twice.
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

bool FormStart::prototypeChosen() const
{
    // Asks isHidden and not isVisible: a label that has been shown still counts as not visible
    // while its window is not on the screen.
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
    // A cancelled dialog keeps the earlier prototype and the list.
    if (chosen.isEmpty())
        return;
    m_labelFile->setText(chosen);
    m_labelFile->show();
    // A new prototype starts a new list, except when the recipient came from the command line:
    // that client was there before any prototype could be chosen and must survive the choice.
    if (CommandLineClientId.isEmpty())
        clearList();
}

// Empties both lists together. Clearing just one would break the match between row and recipient
// that removeRecipient and appendRecipients rely on.
void FormStart::clearList()
{
    m_recipients.clear();
    m_listNomi->clear();
}

// The one place where a recipient is added: the row and the entry in m_recipients go to the end
// together, so their indexes stay equal.
void FormStart::appendRecipient(Recipient recipient, const QString &shownName)
{
    m_listNomi->addItem(shownName);
    // The run reads the client again, as it is then.
    recipient.client = ClientRecordData();
    m_recipients.append(recipient);
}

// Replaces the list with the one client given on the command line. An identifier the archive does
// not know comes back with an empty ID and leaves the list empty.
void FormStart::takeCommandLineRecipient()
{
    clearList();
    const ClientId id(CommandLineClientId);
    const ClientRecordData client = GetItemCliente(*m_archive, id);
    if (client.ID.isEmpty())
        return;
    appendRecipient({ id, client.RagioneSociale }, client.RagioneSociale);
    // Shows the list alone; the buttons around it wait for showListArea.
    m_listNomi->show();
}

void FormStart::startStep2()
{
    if (!prototypeChosen()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, QStringLiteral("Dati Mancanti"),
            QStringLiteral("Selezionare prima un Documento da utilizzare."));
        return;
    }
    addRecipient();
    // Tests the list and not the answer of the search: after a cancelled search the area still
    // opens if the list already holds someone.
    if (m_listNomi->count() > 0)
        showListArea();
}

void FormStart::showListArea()
{
    for (QWidget *widget : { static_cast<QWidget *>(m_listNomi), static_cast<QWidget *>(m_cmdDeletename),
             static_cast<QWidget *>(m_cmdAddName), static_cast<QWidget *>(m_cmdIngrandisci),
             static_cast<QWidget *>(m_label4) })
        widget->show();
    // Moves the button up from 1440 while the list area is open; resetMainWindow brings it back.
    moveTop(m_command1, 825);
    m_labelQuanti->show();
}

// Adds what the client search returns. Two or more clients go through the confirmation and
// appendRecipients, which treats repeats by its own rule; a single one is handled here and refused
// with a message if it is already listed.
void FormStart::addRecipient()
{
    // Without a search function the result is the same as a cancelled search.
    const std::optional<QStringList> chosen
        = m_services.searchClient ? m_services.searchClient(this, *m_archive) : std::nullopt;
    if (chosen && chosen->size() > 1) {
        if (!confirmAddition(chosen->size()))
            return;
        QList<ClientId> ids;
        for (const QString &id : *chosen)
            ids.append(ClientId(id));
        try {
            // The clients are read together through a connection opened on the archive's own path.
            // The list is touched only after that read has succeeded.
            appendRecipients(RecipientSelection::byIds(ArchiveDatabase::open(m_archive->path()), ids));
        } catch (const DatabaseError &e) {
            m_archive->WriteErrorLog(
                QStringLiteral("Errore nella Gestione dell'archivio: Funzione addRecipient\r\n")
                + e.description());
        }
        return;
    }
    // Cancelled, empty and single answers all become one identifier here, and only one with a
    // number above zero goes on.
    const ClientId id(chosen && !chosen->isEmpty() ? chosen->first() : QString());
    if (!(id.number() > 0))
        return;
    // Compares the client alone, so a client already listed for a piece of equipment is refused
    // here too. appendRecipients compares whole keys instead.
    for (const Recipient &listed : std::as_const(m_recipients)) {
        if (listed.clientId == id) {
            m_services.messages->show(MessageBoxService::Icon::Information, QStringLiteral("Ricerca Cliente"),
                QStringLiteral("Il cliente è stato già selezionato nell'elenco."));
            return;
        }
    }
    const ClientRecordData client = GetItemCliente(*m_archive, id);
    // The identifier is taken from the record just read, not from the text the search returned.
    appendRecipient({ ClientId(client.ID), client.RagioneSociale }, client.RagioneSociale);
    updateCount();
}

// Asks before a large addition. A count equal to confirmedAddition still passes without a
// question; the first one above it asks.
bool FormStart::confirmAddition(qsizetype count)
{
    if (count <= confirmedAddition)
        return true;
    return m_services.messages->ask(QStringLiteral("Aggiungi Clienti"),
        QStringLiteral("Aggiungere %1 nominativi all'elenco?\n"
                       "Per ognuno sarà creata una lettera: la creazione dei documenti può richiedere "
                       "molto tempo.")
            .arg(count));
}

// Builds the text of a row. For client "Rossi" with model "M20" and plate "AB123" it gives "Rossi
// (M20 AB123)"; where the plate repeats the model it gives "Rossi  (M20)"; with neither, just
// "Rossi".
QString FormStart::shownName(const Recipient &recipient) const
{
    // A piece of equipment due is a letter of its own, named after its piece.
    if (!recipient.hasEquipment())
        return recipient.name;
    const EquipmentRecordData piece
        = GetDatiAuto(*m_archive, recipient.clientId, QString::number(recipient.autoid));
    // A piece without a plate carries its model in its place: named once.
    QStringList parts { piece.Modello.trimmed() };
    if (recipient.targa.trimmed() != parts.first())
        parts.append(recipient.targa.trimmed());
    // The trim removes the space that join leaves in front when the model is empty: " AB123"
    // becomes "AB123".
    const QString label = parts.join(QLatin1Char(' ')).trimmed();
    return label.isEmpty() ? recipient.name
                           : recipient.name + QStringLiteral("  (") + label + QLatin1Char(')');
}

// Adds several letters at once, for the client search and for the maintenance search. Entries
// already listed may be replaced in place, and the rest go to the end.
void FormStart::appendRecipients(const QList<Recipient> &recipients)
{
    // The list follows the one rule of a choice (the batch's too); what it
    // skipped or replaced is said once, not once per letter.
    QList<Recipient> chosen;
    for (const Recipient &recipient : recipients) {
        // A client the archive does not hold has no name: not a recipient.
        if (recipient.clientId.number() > 0 && !recipient.name.isEmpty())
            chosen.append(recipient);
    }
    // The rule works on a copy, so the old list is still there to compare with. Replacements are
    // expected at their old index and additions after them: with 2 entries before and 4 after,
    // rows 0 and 1 are compared by key and entries 2 and 3 are appended.
    QList<Recipient> letters = m_recipients;
    const qsizetype before = letters.size();
    const RecipientSelection::Appended appended = RecipientSelection::appendNew(letters, chosen);
    for (qsizetype i = 0; i < before; ++i) {
        if (letters.at(i).key() == m_recipients.at(i).key())
            continue;
        m_recipients[i] = letters.at(i);
        // The same rule as in appendRecipient: the list keeps no client data, since the run reads
        // it again.
        m_recipients[i].client = ClientRecordData();
        m_listNomi->item(int(i))->setText(shownName(letters.at(i)));
    }
    for (qsizetype i = before; i < letters.size(); ++i)
        appendRecipient(letters.at(i), shownName(letters.at(i)));
    // A replacement leaves the number as it was, but it may come together with additions.
    if (appended.added > 0 || !appended.replaced.isEmpty())
        updateCount();
    // One message at most: if something was replaced, the entries that were merely listed already
    // are not mentioned.
    if (!appended.replaced.isEmpty()) {
        QStringList names;
        for (const Recipient &reminder : appended.replaced) {
            // A client can have several letters; the name is said once.
            if (!names.contains(reminder.name))
                names.append(reminder.name);
        }
        m_services.messages->show(MessageBoxService::Icon::Information, QStringLiteral("Ricerca Cliente"),
            QStringLiteral("Già nell'elenco senza attrezzatura, riceveranno la lettera per l'attrezzatura in "
                           "scadenza al posto di quella: %1.")
                .arg(names.join(QStringLiteral(", "))));
    } else if (appended.alreadyListed > 0) {
        m_services.messages->show(MessageBoxService::Icon::Information, QStringLiteral("Ricerca Cliente"),
            QStringLiteral("Il cliente è stato già selezionato nell'elenco."));
    }
}

// Needs a chosen prototype, like step 2, but takes its recipients from the maintenance search.
// Without that search function the menu entry does nothing.
void FormStart::addMaintenanceDue()
{
    if (!m_services.findMaintenanceDue)
        return;
    if (!prototypeChosen()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, QStringLiteral("Dati Mancanti"),
            QStringLiteral("Selezionare prima un Documento da utilizzare."));
        return;
    }
    const std::optional<QList<Recipient>> due = m_services.findMaintenanceDue(this, *m_archive);
    // Cancelled, nothing due and addition refused all leave the list untouched.
    if (!due || due->isEmpty() || !confirmAddition(due->size()))
        return;
    appendRecipients(*due);
    if (m_listNomi->count() > 0)
        showListArea();
}

void FormStart::showStepMenu(QWidget *source, const QPoint &at)
{
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu cannot live on the stack; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Aggiungi clienti con manutenzione in scadenza..."), this,
        &FormStart::addMaintenanceDue);
    menu->addAction(QStringLiteral("Stampa etichette..."), this, [this] { printLabelsOrEnvelopes(true); });
    menu->addAction(QStringLiteral("Stampa buste..."), this, [this] { printLabelsOrEnvelopes(false); });
    menu->addAction(QStringLiteral("Scegli archivio..."), this, &FormStart::chooseArchive);
    // The point is relative to source, so it has to be mapped from that same widget.
    menu->popup(source->mapToGlobal(at));
}

// Replaces the archive in use. A cancelled choice keeps both the current archive and its list.
void FormStart::chooseArchive()
{
    ArchiveLocation location(*m_services.files, *m_services.messages);
    const QString path = location.chooseArchive();
    if (path.isEmpty())
        return;
    m_archive.emplace(path);
    showArchive();
    // The listed identifiers belong to the archive left behind.
    if (!m_recipients.isEmpty()) {
        clearList();
        updateCount();
    }
}

void FormStart::showArchive()
{
    const QString path = QDir::toNativeSeparators(m_archive->path());
    // Asks with the path as the archive holds it; the form with native separators is for display
    // only.
    if (ArchiveLocation::isDemo(m_archive->path())) {
        m_labelArchivio->setText(QStringLiteral("Archivio DIMOSTRATIVO (clienti di prova): ") + path);
        setTextColour(m_labelArchivio, DarkRed);
    } else {
        m_labelArchivio->setText(QStringLiteral("Archivio: ") + path);
        setTextColour(m_labelArchivio, Qt::black);
    }
    m_labelArchivio->setToolTip(path);
}

// Makes one document of labels or envelopes for the listed clients and opens it in the office. An
// empty list is refused first, even when the user is after a test sheet.
void FormStart::printLabelsOrEnvelopes(bool labels)
{
    const QString title = labels ? QStringLiteral("Stampa etichette") : QStringLiteral("Stampa buste");
    if (m_recipients.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, title,
            QStringLiteral("Aggiungere prima i nominativi all'elenco."));
        return;
    }
    if (!m_services.choosePostal)
        return;
    const std::optional<PostalChoice> choice = m_services.choosePostal(this, labels);
    if (!choice)
        return;
    try {
        const Archive archive = m_archive->forRun();
        QList<ClientRecordData> clients;
        // The clients are read here because the list holds only identifiers and names. There is
        // one read per entry, so a client with two letters is read twice and appears twice in
        // clients.
        for (const Recipient &recipient : std::as_const(m_recipients))
            clients.append(GetItemCliente(archive, recipient.clientId));
        // The test sheet comes first because it also uses the label format: tested the other way
        // round, a choice with labels would never reach it. Without labels the choice must hold an
        // envelope, which is dereferenced unchecked.
        const PostalRun run = choice->testSheet ? PostalRun::testSheet(*choice->labels, choice->layout)
            : choice->labels
            ? PostalRun::labels(clients, *choice->labels, choice->labelsSkip, choice->layout)
            : PostalRun::envelopes(clients, *choice->envelope, choice->sender, choice->layout);
        const QString path = LibreOffice::newShownDocumentPath();
        // Saved before it is shown, since the office is given only the path.
        run.document.save(path);
        m_services.office->showDocument(path);
        // Said before the user prints from the office.
        QStringList notes;
        if (!run.incomplete.isEmpty())
            notes.append(QStringLiteral("Indirizzo incompleto (etichetta o busta fatta comunque):\n")
                + run.incomplete.join(QLatin1Char('\n')));
        if (!run.cut.isEmpty())
            notes.append(QStringLiteral("Indirizzi troppo lunghi, troncati anche a caratteri piccoli:\n")
                + run.cut.join(QLatin1Char('\n')));
        if (!notes.isEmpty())
            m_services.messages->show(
                MessageBoxService::Icon::Information, title, notes.join(QStringLiteral("\n\n")));
    } catch (const DescribedError &error) {
        // Covers the whole attempt, from reading the clients to opening the document: the failure
        // is logged and then told to the user.
        m_services.office->logFailure(error.description());
        m_services.messages->show(MessageBoxService::Icon::Exclamation, title, error.description());
    }
}

// Serves both the mail and the fax button. Prototype, recipients and markers are checked in that
// order, and the markers come last because that check has to read the document.
void FormStart::sendByMail(bool fax)
{
    const QString title = fax ? QStringLiteral("Invio per fax") : QStringLiteral("Invio per e-mail");
    if (!prototypeChosen()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, QStringLiteral("Dati Mancanti"),
            QStringLiteral("Selezionare prima un Documento da utilizzare."));
        return;
    }
    if (m_recipients.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, title,
            QStringLiteral("Aggiungere prima i nominativi all'elenco."));
        return;
    }
    if (!markersAllowRun())
        return;
    // Bound by reference to one of the two functions in m_services. If the one chosen is empty,
    // nothing is sent.
    if (const auto &send = fax ? m_services.sendFax : m_services.sendMail)
        send(this, *m_archive, prototypePath(), m_recipients);
}

void FormStart::checkPrototype()
{
    if (!prototypeChosen()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation, QStringLiteral("Dati Mancanti"),
            QStringLiteral("Selezionare prima un Documento da utilizzare."));
        return;
    }
    // No value means that the check itself failed, which suspectMarkers has already told the user.
    // An empty list means that it ran and found nothing.
    const std::optional<QList<MarkerSuspect>> suspects = suspectMarkers(true);
    if (!suspects)
        return;
    if (suspects->isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Information, QStringLiteral("Controlla prototipo"),
            QStringLiteral("Nessun marcatore scritto male nel prototipo."));
        return;
    }
    reviewMarkers(*suspects, false);
}

// Runs the marker check on the chosen prototype. The result has three cases: no value when the
// check failed, an empty list when nothing is suspect, otherwise the suspects. showFailure decides
// whether the failure is also shown in a message.
std::optional<QList<MarkerSuspect>> FormStart::suspectMarkers(bool showFailure)
{
    try {
        return PrototypeCheck::run(*m_services.office, prototypePath());
    } catch (const DescribedError &error) {
        if (showFailure)
            m_services.messages->show(MessageBoxService::Icon::Exclamation,
                QStringLiteral("Controlla prototipo"), error.description());
    }
    return std::nullopt;
}

// Gate before a run or a dispatch: false only if there are suspects and the user, shown them,
// decides not to go on.
bool FormStart::markersAllowRun()
{
    // With no prototype or no recipients there is nothing worth checking, and the caller or the
    // run deals with that case.
    if (!prototypeChosen() || m_recipients.isEmpty())
        return true;
    const std::optional<QList<MarkerSuspect>> suspects = suspectMarkers(false);
    // A check that failed does not hold up the letters. The order of the tests matters: suspects
    // is dereferenced only once it is known to hold a value.
    return !suspects || suspects->isEmpty() || reviewMarkers(*suspects, true);
}

bool FormStart::reviewMarkers(const QList<MarkerSuspect> &suspects, bool beforeRun)
{
    // A function given in m_services takes the place of the dialog, and its answer counts in the
    // same way.
    if (m_services.reviewMarkers)
        return m_services.reviewMarkers(this, suspects, beforeRun);
    PrototypeCheckDialog dialog(suspects,
        beforeRun ? PrototypeCheckDialog::Purpose::BeforeRun : PrototypeCheckDialog::Purpose::Review, this);
    return dialog.exec() == QDialog::Accepted;
}

void FormStart::removeRecipient()
{
    const QList<QListWidgetItem *> selected = m_listNomi->selectedItems();
    if (selected.isEmpty()) {
        m_services.messages->show(MessageBoxService::Icon::Exclamation,
            QStringLiteral("Elimina Nome dall'elenco"), QStringLiteral("Selezionare prima un nominativo."));
        return;
    }
    const int row = m_listNomi->row(selected.constFirst());
    // The row number serves for both lists, which is why they must always change together.
    m_recipients.removeAt(row);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_listNomi->takeItem(row);
    // Qt makes the neighbouring entry current and selected; the user has not
    // chosen it, so a second click must not remove it.
    m_listNomi->selectionModel()->clear();
    updateCount();
}

void FormStart::updateCount()
{
    const qsizetype count = m_recipients.size();
    // Singular for exactly one: "1 Nominativo", but "0 Nominativi" and "2 Nominativi".
    m_labelQuanti->setText(QString::number(count)
        + (count == 1 ? QStringLiteral(" Nominativo") : QStringLiteral(" Nominativi")));
    m_labelQuanti->adjustSize();
}

// Switches between the small list and the enlarged one, which takes the space of the three steps.
// The enlarged layout has to be undone piece by piece in the else branch, so a control moved or
// hidden in one branch needs its counterpart in the other.
void FormStart::toggleListSize()
{
    // The text on the button is the only record of the state: "CHIUDI" means that the list is
    // enlarged now.
    const bool restore = m_cmdIngrandisci->text() == QStringLiteral("CHIUDI");
    if (!restore) {
        m_cmdIngrandisci->setText(QStringLiteral("CHIUDI"));
        moveTop(m_cmdIngrandisci, 1300);
        // Lines up with the add button. moveTop has already set the new height on the page, and
        // y() keeps it.
        m_cmdIngrandisci->move(m_cmdAddName->x(), m_cmdIngrandisci->y());
        // Must come before the resize, which works out the height from the new top of the list.
        moveTop(m_listNomi, 1410);
        // Down to just above "Invia per e-mail...", inside the window.
        m_listNomi->resize(m_listNomi->width(),
            std::min(m_cmdInviaEmail->y(), height()) - m_listNomi->y() - Twips::toPixels(60));
        moveTop(m_cmdAddName, 1700);
        // Follows the add button, which has just moved, at the distance the small layout has: 2880
        // + 585 = 3465.
        m_cmdDeletename->move(m_cmdDeletename->x(), m_cmdAddName->y() + Twips::toPixels(585));
        moveTop(m_label4, 1250);
        m_listNomi->setFont(FormControls::font(sansSerif(), 12));
        m_picture1->hide();
        m_picture2->hide();
        m_picture3->hide();
        m_labelFile->hide();
        m_command1->hide();
        m_cmdControllaPrototipo->hide();
        m_labelQuanti->move(m_cmdDeletename->x(), m_labelQuanti->y());
    } else {
        m_cmdIngrandisci->setText(QStringLiteral("MAX"));
        m_picture1->show();
        m_picture2->show();
        m_picture3->show();
        m_labelFile->show();
        m_command1->show();
        m_cmdControllaPrototipo->show();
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

// The generation run on the task's thread: what it reports, asks and shows
// goes to the window on its own thread.
class FormStart::PostedRun : public RunObserver, public MessageBoxService
{
public:
    // Holds the window by reference, so the window must outlive the run. closeEvent sees to that
    // for a normal close by putting it off until the run has ended.
    explicit PostedRun(FormStart &window)
        : m_window(window)
    {
    }

    void runStarted(int recipients) override
    {
        // The lambda takes the window's address and copies of the values, not this object:
        // PostedRun lives on the worker's stack and may be gone when the call is carried out. The
        // other posts do the same.
        m_window.m_task.post([window = &m_window, recipients] { window->runStarted(recipients); });
    }
    void fillingCopy(const QString &clientName) override
    {
        m_window.m_task.post([window = &m_window, clientName] { window->fillingCopy(clientName); });
    }
    void copyDone(int done, int total, const Recipient &letter) override
    {
        m_window.m_task.post(
            [window = &m_window, done, total, letter] { window->copyDone(done, total, letter); });
    }
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned) override
    {
        // Unlike post, ask needs the answer and waits for it. If the window gives none, the result
        // is the same as no equipment chosen.
        return m_window.m_task
            .ask<std::optional<EquipmentRecordData>>(
                [window = &m_window, letter, owned] { return window->chooseEquipment(letter, owned); })
            .value_or(std::nullopt);
    }
    // Reads the window's separate flag, because m_run belongs to the window's thread and is not
    // touched from here.
    bool stopRequested() override { return m_window.m_stopRequested; }
    void outputReady() override
    {
        m_window.m_task.post([window = &m_window] { window->outputReady(); });
    }
    void runFinished(RunOutcome outcome) override
    {
        m_window.m_task.post([window = &m_window, outcome] { window->runFinished(outcome); });
    }

    void show(Icon icon, const QString &title, const QString &text) override
    {
        // Goes through ask, with a dummy result, so that the run waits until the user has
        // dismissed the message.
        m_window.m_task.ask<bool>([window = &m_window, icon, title, text] {
            window->m_services.messages->show(icon, title, text);
            return true;
        });
    }
    bool ask(const QString &title, const QString &text) override
    {
        // A question that gets no answer counts as a no.
        return m_window.m_task
            .ask<bool>(
                [window = &m_window, title, text] { return window->m_services.messages->ask(title, text); })
            .value_or(false);
    }

private:
    FormStart &m_window;
};

// Starts the generation on the worker thread and returns at once; the window stays responsive and
// endRun finishes the job.
void FormStart::startStep3()
{
    // A second start during a run is ignored.
    if (m_run || !markersAllowRun())
        return;
    // A fresh state for each run, so a stop, a pending close or "first for all" from an earlier
    // run does not carry over.
    m_run.emplace();
    m_stopRequested = false;
    // Nothing else is clicked while the run starts.
    setControlsEnabled(false);
    // Read here because the label is a widget and may be used only on the window's thread.
    const QString prototype = prototypeChosen() ? prototypePath() : QString();
    // The recipients are copied into the task, so the worker does not share the list with the
    // window.
    m_task.launch([this, prototype, recipients = m_recipients] {
        PostedRun posted(*this);
        // The same object is passed twice: as the observer of the run and as its message box
        // service.
        GenerationRun run(*m_services.office, *m_archive, posted, posted);
        const RunOutcome outcome = run.run(prototype, recipients);
        // Posted and not called: endRun joins this very thread and touches widgets, so it has to
        // run on the window's thread.
        m_task.post([this, outcome] { endRun(outcome); });
    });
}

// Last step of every run that returns an outcome, whichever it is. It comes after the calls the
// run itself has posted, runFinished among them.
void FormStart::endRun(RunOutcome outcome)
{
    m_task.joinFinished();
    // Read before the reset, which destroys the flag.
    const bool closeNow = m_run && m_run->closeAfterwards;
    m_run.reset();
    setControlsEnabled(true);
    // Once the letters are made, the client from the command line is done with, and the next
    // prototype chosen empties the list again. After a stop or a failure it is kept for another
    // try.
    if (outcome == GenerationRun::Outcome::Completed)
        CommandLineClientId.clear();
    Q_EMIT runEnded();
    // m_run is empty by now, so closeEvent takes its normal path and the window really closes.
    if (closeNow)
        close();
}

// Only asks for the stop. The flag in m_run is for the window, m_stopRequested for the worker; the
// run ends when it next looks at the flag.
void FormStart::stopRun()
{
    if (m_run) {
        m_run->stopRequested = true;
        m_stopRequested = true;
    }
}

bool FormStart::stopRequested()
{
    return m_run && m_run->stopRequested;
}

void FormStart::closeEvent(QCloseEvent *event)
{
    // The run holds the thread below this event: it ends first, then the
    // window closes.
    if (m_run) {
        stopRun();
        // endRun finds this and closes the window then; the present event is refused.
        m_run->closeAfterwards = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Escape stops a run; without one it is handled like any other key.
void FormStart::keyPressEvent(QKeyEvent *event)
{
    if (m_run && event->key() == Qt::Key_Escape) {
        stopRun();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Turns the direct children of the window off for a run and on again after it. startStep3 and
// runStarted both turn them off, which does no harm, and endRun turns them on.
void FormStart::setControlsEnabled(bool enabled)
{
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // The progress frame is left out because a disabled parent would disable its stop button
        // too. Menus and dialogs are children as well, but windows of their own, and stay usable.
        if (widget && widget != m_frame1 && !widget->isWindow())
            widget->setEnabled(enabled);
    }
    m_cmdInterrompi->setEnabled(!enabled);
}

void FormStart::createPrototype()
{
    CreaPrototipo::run(this, *m_services.office);
}

// Answers the run's question about which piece a letter is for. It runs on the window's thread
// while the worker waits.
std::optional<EquipmentRecordData> FormStart::chooseEquipment(
    const Recipient &letter, const QList<EquipmentRow> &owned)
{
    // After "first for all" no chooser opens: the first piece owned is taken, or none if the
    // client has none.
    if (m_run && m_run->firstForAll)
        return owned.isEmpty() ? std::nullopt : std::optional(owned.first().record);
    if (!m_services.chooseEquipment)
        return std::nullopt;
    const EquipmentChoice choice
        = m_services.chooseEquipment(this, *m_archive, letter.clientId.text(), letter.client.RagioneSociale);
    // Remembered in the state of the run, so the next run asks again.
    if (m_run)
        m_run->firstForAll = choice.firstForAll;
    return choice.row;
}

void FormStart::runStarted(int recipients)
{
    setControlsEnabled(false);
    m_frame1->show();
    m_cmdInterrompi->setFocus();
    m_progressBar->setMinimum(0);
    // One step more than there are letters, so the bar is not full after the last one: with 3
    // recipients the maximum is 4, and a done of 3 leaves it at three quarters.
    m_progressBar->setMaximum(recipients + 1);
    m_progressBar->setValue(0);
}

void FormStart::fillingCopy(const QString &clientName)
{
    m_labelRagSoc->setText(QStringLiteral("Creazione Documento per ") + clientName);
}

void FormStart::copyDone(int done, int, const Recipient &)
{
    m_progressBar->setValue(done);
}

// The frame goes away here and not in resetMainWindow, which leaves it as it is.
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
    // A stopped run shows nothing and keeps the list and the prototype for
    // another try.
    if (outcome == RunOutcome::Stopped) {
        m_frame1->hide();
        m_labelRagSoc->setText(QString());
    }
}

// Back to step 1 after a completed run: no prototype, an empty list and the list area hidden. Text
// and visibility of the file label are both reset, as prototypeChosen looks at both.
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
    // Undoes the move made by showListArea.
    moveTop(m_command1, 1440);
    m_labelQuanti->hide();
}
