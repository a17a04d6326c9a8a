/*
 * Lists one client's rows of the auto table in a combo box and, on confirmation, reads the picked
 * row through GetDatiAuto and closes. The constructor fills the list and selects the first entry,
 * so the dialog opens ready to confirm. Each entry carries its autoid as item data, and that
 * value, not the position in the list, identifies the row. An event filter turns Esc outside the
 * open list into a rejection and keeps typed characters from changing the selection.
 */
#include "archive/ui/FormLookupAuto.h"

#include "archive/core/ArchiveAccess.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/widgets/FormControls.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/QtMessageBox.h"
#include "platform/widgets/Twips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

namespace {

constexpr int pictureEmpty = 24;
constexpr int pictureChosen = 25;

// Keys that type a character; Tab still moves the focus.
bool typesCharacter(const QKeyEvent *event)
{
    // Enter and Esc carry control characters as text, so they count as typed here; a caller that
    // wants them must test for them itself.
    return !event->text().isEmpty() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab;
}

} // namespace

// m_ownMessages is declared before m_messages, so a message box made here exists when m_messages
// takes its pointer. A service passed in stays the caller's and has to outlive the dialog.
FormLookupAuto::FormLookupAuto(
    const Archive &archive, const QString &clientId, QWidget *parent, MessageBoxService *messages)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_archive(archive)
    , m_clientId(clientId)
    , m_ownMessages(messages ? nullptr : std::make_unique<QtMessageBox>(this))
    , m_messages(messages ? messages : m_ownMessages.get())
    , m_combo1(new QComboBox(this))
    , m_cmdInsAuto(new QPushButton(this))
{
    setObjectName(QStringLiteral("FormLookupAuto"));
    setWindowTitle(QStringLiteral(" Il cliente ha più Attrezzature: Scegliere quale Utilizzare"));
    setFixedSize(Twips::toPixels(6840), Twips::toPixels(675));

    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setGeometry(Twips::rect(120, 120, 5295, 450));
    m_combo1->setFont(FormControls::font(QStringLiteral("Arial"), 14.25));

    m_cmdInsAuto->setObjectName(QStringLiteral("CmdInsAuto"));
    m_cmdInsAuto->setGeometry(Twips::rect(5760, 60, 855, 555));
    m_cmdInsAuto->setIconSize(QSize(32, 32));
    // No default button: Enter confirms nothing.
    m_cmdInsAuto->setAutoDefault(false);
    setTabOrder(m_combo1, m_cmdInsAuto);

    // The window sees every key first; the open list's keys too.
    m_combo1->installEventFilter(this);
    m_combo1->view()->installEventFilter(this);
    m_cmdInsAuto->installEventFilter(this);

    setWindowIcon(Pictures::imageList1Icon(80));
    m_cmdInsAuto->setIcon(Pictures::imageList1Icon(pictureEmpty));
    // LoadCarsInCombo only appends, so the list has to be empty before it runs.
    m_combo1->clear();
    LoadCarsInCombo();
    if (m_combo1->count() > 0)
        m_combo1->setCurrentIndex(0);
    // Called directly because the signal is connected further down; this sets the icon for an
    // empty list too.
    selectionChanged();

    connect(m_combo1, &QComboBox::currentIndexChanged, this, &FormLookupAuto::selectionChanged);
    connect(m_cmdInsAuto, &QPushButton::clicked, this, &FormLookupAuto::confirm);
}

FormLookupAuto::~FormLookupAuto() = default;

void FormLookupAuto::LoadCarsInCombo()
{
    try {
        const ArchiveDatabase database = ArchiveDatabase::open(m_archive.path());
        Snapshot cars = database.openSnapshot(
            QStringLiteral("SELECT modelloauto, targa, autoid FROM auto WHERE clienteID = ? ORDER BY autoid"),
            { m_clientId.sqlValue() });
        // The blank between model and plate is added regardless, so a row with both empty shows as
        // a single blank and confirm still accepts it.
        for (; !cars.isEof(); cars.moveNext())
            m_combo1->addItem(
                NullToEmpty(cars.value(0)) + QLatin1Char(' ') + NullToEmpty(cars.value(1)), cars.value(2));
    } catch (const DatabaseError &error) {
        // The error ends in the log, so the constructor carries on; if no entry was read, confirm
        // only shows its warning.
        m_archive.WriteErrorLog(QStringLiteral("Errore nella Gestione dell'archivio: Funzione LoadCarsInCombo\r\n")
            + error.description());
    }
}

void FormLookupAuto::selectionChanged()
{
    const bool chosen = !m_combo1->currentText().isEmpty();
    m_cmdInsAuto->setIcon(Pictures::imageList1Icon(chosen ? pictureChosen : pictureEmpty));
}

void FormLookupAuto::confirm()
{
    if (m_combo1->currentText().isEmpty()) {
        m_messages->show(MessageBoxService::Icon::Exclamation, QStringLiteral("Auto del Cliente"),
            QStringLiteral("Selezionare prima un Auto!"));
        return;
    }
    // The entry's own autoid: a client's rows need not be numbered 1, 2, 3...
    const QString equipmentNumber = NullToEmpty(m_combo1->currentData());
    // Stored before accept ends the modal loop, so the caller finds it as soon as exec returns.
    m_chosen = GetDatiAuto(m_archive, m_clientId, equipmentNumber);
    accept();
}

bool FormLookupAuto::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_combo1->view()) {
        // In the open list Enter still picks and Esc still closes it.
        const bool listKey
            = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
        return typesCharacter(key) && !listKey;
    }
    // Only the combo and the button get this far. Enter on the combo then counts as a typed
    // character and is dropped, while Space on the button passes and presses it.
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    // Typed characters never reach the list; arrows still move through it.
    return watched == m_combo1 && typesCharacter(key);
}
