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
#include <QLabel>
#include <QPushButton>
#include <QScreen>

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

// The next maintenance as the letters show a day, day first whatever the
// system; empty for no date (the archive's zero date, or a year up to 1900).
QString maintenanceDay(const QVariant &value)
{
    const QDateTime date = value.toDateTime();
    if (!date.isValid() || date.date().year() <= 1900)
        return {};
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

FormLookupAuto::FormLookupAuto(const Archive &archive, const QString &clientId, const QString &clientName,
    QWidget *parent, MessageBoxService *messages)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_archive(archive)
    , m_clientId(clientId)
    , m_ownMessages(messages ? nullptr : std::make_unique<QtMessageBox>(this))
    , m_messages(messages ? messages : m_ownMessages.get())
    , m_combo1(new QComboBox(this))
    , m_cmdInsAuto(new QPushButton(this))
    , m_cmdPrimaPerTutti(new QPushButton(QStringLiteral("Usa la prima per tutti"), this))
{
    setObjectName(QStringLiteral("FormLookupAuto"));
    setWindowTitle(QStringLiteral(" Il cliente ha più Attrezzature: Scegliere quale Utilizzare"));
    // Taller than the list alone: whose equipment it is above, and the
    // way out of a long run of questions below.
    setFixedSize(Twips::toPixels(6840), Twips::toPixels(1575));

    auto *labelCliente = new QLabel(QStringLiteral("Cliente: ") + clientName, this);
    labelCliente->setObjectName(QStringLiteral("LabelCliente"));
    labelCliente->setGeometry(Twips::rect(120, 60, 6600, 300));
    labelCliente->setFont(FormControls::font(FormControls::sansSerif(), 8.25, true));
    labelCliente->setTextFormat(Qt::PlainText);

    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setGeometry(Twips::rect(120, 420, 5295, 450));
    m_combo1->setFont(FormControls::font(QStringLiteral("Arial"), 14.25));

    m_cmdInsAuto->setObjectName(QStringLiteral("CmdInsAuto"));
    m_cmdInsAuto->setGeometry(Twips::rect(5760, 360, 855, 555));
    m_cmdInsAuto->setIconSize(QSize(32, 32));
    // No default button: Enter confirms nothing.
    m_cmdInsAuto->setAutoDefault(false);

    m_cmdPrimaPerTutti->setObjectName(QStringLiteral("CmdPrimaPerTutti"));
    m_cmdPrimaPerTutti->setGeometry(Twips::rect(120, 1020, 3300, 435));
    m_cmdPrimaPerTutti->setAutoDefault(false);
    m_cmdPrimaPerTutti->setToolTip(
        QStringLiteral("Usa la prima attrezzatura di ogni cliente, senza chiedere più fino alla fine"));
    setTabOrder(m_combo1, m_cmdInsAuto);
    setTabOrder(m_cmdInsAuto, m_cmdPrimaPerTutti);

    // The window sees every key first; the open list's keys too.
    m_combo1->installEventFilter(this);
    m_combo1->view()->installEventFilter(this);
    m_cmdInsAuto->installEventFilter(this);
    m_cmdPrimaPerTutti->installEventFilter(this);

    setWindowIcon(Pictures::imageList1Icon(80));
    m_cmdInsAuto->setIcon(Pictures::imageList1Icon(pictureEmpty));
    m_combo1->clear();
    LoadCarsInCombo();
    if (m_combo1->count() > 0)
        m_combo1->setCurrentIndex(0);
    // Longer names than the drawn list holds widen it, and the window with
    // it, so that no name is cut; never past most of the screen.
    m_combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const QScreen *screen = this->screen();
    const int widest = screen ? screen->availableGeometry().width() * 9 / 10 - width() + m_combo1->width()
                              : m_combo1->sizeHint().width();
    if (const int extra = std::min(m_combo1->sizeHint().width(), widest) - m_combo1->width(); extra > 0) {
        m_combo1->resize(m_combo1->width() + extra, m_combo1->height());
        m_cmdInsAuto->move(m_cmdInsAuto->x() + extra, m_cmdInsAuto->y());
        labelCliente->resize(labelCliente->width() + extra, labelCliente->height());
        setFixedSize(width() + extra, height());
    }
    selectionChanged();
    m_cmdPrimaPerTutti->setEnabled(m_combo1->count() > 0);

    connect(m_combo1, &QComboBox::currentIndexChanged, this, &FormLookupAuto::selectionChanged);
    connect(m_cmdInsAuto, &QPushButton::clicked, this, &FormLookupAuto::confirm);
    connect(m_cmdPrimaPerTutti, &QPushButton::clicked, this, &FormLookupAuto::useFirstForAll);
}

FormLookupAuto::~FormLookupAuto() = default;

void FormLookupAuto::LoadCarsInCombo()
{
    try {
        const ArchiveDatabase database = ArchiveDatabase::open(m_archive.path());
        Snapshot cars = database.openSnapshot(
            QStringLiteral("SELECT modelloauto, targa, autoid, dataprossimamanutenzione FROM auto "
                           "WHERE clienteID = ? ORDER BY autoid"),
            { m_clientId.sqlValue() });
        for (; !cars.isEof(); cars.moveNext()) {
            QString entry = NullToEmpty(cars.value(0)) + QLatin1Char(' ') + NullToEmpty(cars.value(1));
            if (const QString due = maintenanceDay(cars.value(3)); !due.isEmpty())
                entry += QStringLiteral("  (manutenzione %1)").arg(due);
            m_combo1->addItem(entry, cars.value(2));
        }
    } catch (const DatabaseError &error) {
        m_archive.WriteErrorLog(
            QStringLiteral("Errore nella Gestione dell'archivio: Funzione LoadCarsInCombo\r\n")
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

void FormLookupAuto::useFirstForAll()
{
    if (m_combo1->count() == 0)
        return;
    m_chosen = GetDatiAuto(m_archive, m_clientId, NullToEmpty(m_combo1->itemData(0)));
    m_firstForAll = true;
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
