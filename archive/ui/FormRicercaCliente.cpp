/*
 * Lets the user find a client or supplier in the archive and hands back one identifier, or those
 * of the whole list. The check boxes, the name field and the -> button lead to reload(), which has
 * CreateSql() turn their state into a query and refreshList() run it through DataLookup, whose
 * model fills the grid. Row changes in the grid keep the chosen identifier current, so accepting
 * has nothing left to read, while reject() clears it. The list's caption must be set before the
 * refresh, because a failed refresh replaces it with an error text.
 */
#include "archive/ui/FormRicercaCliente.h"

#include "archive/core/ArchiveAccess.h"
#include "archive/ui/DBGridLookup.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/widgets/FormControls.h"
#include "platform/widgets/HoverBorders.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace {

// Holds ON on a check box only while boxClicked() unchecks the other one, so that the nested
// toggled signal can be told from a click.
const char *const tagProperty = "Tag";
const QString tagOn = QStringLiteral("ON");

// Grid columns: heading, archive column, width in pixels.
struct GridColumn
{
    const char *heading;
    const char *column;
    int width;
};
// One table drives both the SELECT list and the grid's headings, which are matched by position, so
// a column is added or moved here alone. ID must stay in it: gridRowChanged() and
// selectAllListed() read that column by name.
constexpr GridColumn gridColumns[] = {
    { "Progressivo", "progressivo", 70 },
    { "Codice", "ID", 50 },
    { "RagioneSociale", "RagioneSociale", 190 },
    { "Indirizzo", "Indirizzo", 150 },
    { "citta", "Citta", 100 },
    { "provincia", "Provincia", 55 },
    { "cap", "Cap", 50 },
    { "Fornitore", "Fornitore", 60 },
};

QString selectColumns()
{
    QStringList columns;
    for (const GridColumn &column : gridColumns)
        columns.append(QLatin1String(column.column));
    return QStringLiteral("SELECT %1 FROM clienti").arg(columns.join(QStringLiteral(", ")));
}

// The leading blank matters: this is appended straight after the table name or the last condition.
const QString orderByName = QStringLiteral(" ORDER BY RagioneSociale COLLATE PLICORA");

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Position and side are in twips. The geometry comes before the picture, which is requested at the
// size the box has by then.
PictureBox *pictureBox(QWidget *parent, const QString &name, int left, int top, int size, int picture)
{
    auto *box = new PictureBox(parent);
    box->setObjectName(name);
    box->setGeometry(Twips::rect(left, top, size, size));
    box->setPixmap(Pictures::imageList1(picture, box->size()));
    return box;
}

} // namespace

FormRicercaCliente::FormRicercaCliente(const Archive &archive, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_archive(archive)
    , m_dataLookup(new DataLookup(this))
{
    // Comes first because the connections need the widgets. The findChildren() loop further down
    // also reaches nested ones, such as the table view inside the grid, but a control created
    // after that loop would miss the key handling in eventFilter().
    buildLayout();

    connect(m_checkClienti, &QCheckBox::toggled, this,
        [this] { boxClicked(m_checkClienti, m_chkFornitore, QStringLiteral("Ricerca Clienti"), 2); });
    connect(m_chkFornitore, &QCheckBox::toggled, this,
        [this] { boxClicked(m_chkFornitore, m_checkClienti, QStringLiteral("Ricerca Fornitori"), 66); });
    connect(m_textRagSoc, &QLineEdit::textChanged, this, &FormRicercaCliente::reload);
    // Runs the same criteria again; since DataLookup opens the archive on every refresh, this also
    // shows changes made to it meanwhile.
    connect(m_command1, &QPushButton::clicked, this, &FormRicercaCliente::reload);
    connect(m_grid, &DBGridLookup::currentRowChanged, this, &FormRicercaCliente::gridRowChanged);
    connect(m_grid, &DBGridLookup::doubleClicked, this, &FormRicercaCliente::accept);
    connect(m_picture1, &PictureBox::clicked, this, &FormRicercaCliente::accept);
    connect(m_picture2, &PictureBox::clicked, this, &FormRicercaCliente::reject);
    connect(m_grid, &DBGridLookup::keyPressed, this, [this](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            accept();
    });

    // The view emits customContextMenuRequested only under this policy.
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, &FormRicercaCliente::showGridMenu);

    // The window sees every key before the control that has the focus.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    m_dataLookup->setDatabaseName(m_archive.path());
    setWindowIcon(Pictures::imageList1Icon(4));
    m_dataLookup->setRecordSource({ selectColumns() + orderByName, {} });
    m_grid->setCaption(QStringLiteral("Elenco Clienti / Fornitori"));
    // The signals are connected by now, so a current row set by this first refresh already reaches
    // gridRowChanged() and can be accepted without a click.
    refreshList();
}

void FormRicercaCliente::buildLayout()
{
    setObjectName(QStringLiteral("FormRicercaCliente"));
    setWindowTitle(QStringLiteral("  Selezione Cliente"));
    setFont(FormControls::font(FormControls::sansSerif(), 8.25));
    setFixedSize(Twips::toPixels(10500), Twips::toPixels(4395));
    move(Twips::toPixels(990), Twips::toPixels(1725));

    m_dataLookup->setObjectName(QStringLiteral("DataLookup"));

    m_grid = new DBGridLookup(this);
    m_grid->setObjectName(QStringLiteral("DBGridLookup"));
    m_grid->setGeometry(Twips::rect(90, 120, 8925, 4215));
    QList<DBGridLookup::Column> columns;
    for (const GridColumn &column : gridColumns)
        columns.append({ QLatin1String(column.heading), column.width });
    m_grid->setColumns(columns);
    m_grid->setDataSource(m_dataLookup);

    m_picture1 = pictureBox(this, QStringLiteral("Picture1"), 9375, 135, 720, 17);
    m_label1
        = FormControls::textLabel(this, QStringLiteral("Label1"), QStringLiteral("Seleziona"), 9375, 855);

    const QFont boxFont = FormControls::font(FormControls::sansSerif(), 9.75);
    m_checkClienti = new QCheckBox(QStringLiteral("Clienti"), this);
    m_checkClienti->setObjectName(QStringLiteral("CheckCLienti"));
    m_checkClienti->setFont(boxFont);
    m_checkClienti->setGeometry(Twips::rect(9150, 1200, 1335, 375));
    m_chkFornitore = new QCheckBox(QStringLiteral("Fornitore"), this);
    m_chkFornitore->setObjectName(QStringLiteral("ChkFornitore"));
    m_chkFornitore->setFont(boxFont);
    m_chkFornitore->setGeometry(Twips::rect(9150, 1560, 1335, 375));

    m_label3
        = FormControls::textLabel(this, QStringLiteral("Label3"), QStringLiteral("Ragione S."), 9120, 2160);
    m_textRagSoc = new QLineEdit(this);
    m_textRagSoc->setObjectName(QStringLiteral("TextRagSoc"));
    m_textRagSoc->setGeometry(Twips::rect(9120, 2400, 1335, 285));

    m_command1 = new QPushButton(QStringLiteral("->"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setFont(FormControls::font(FormControls::sansSerif(), 8.25, true));
    m_command1->setGeometry(Twips::rect(10080, 2760, 375, 375));
    // With auto-default on, Enter in another control of the dialog could press this button and
    // reload the list.
    m_command1->setAutoDefault(false);

    m_picture2 = pictureBox(this, QStringLiteral("Picture2"), 9495, 3255, 480, 78);
    m_label2 = FormControls::textLabel(this, QStringLiteral("Label2"), QStringLiteral("Annulla"), 9495, 3975);

    auto *hover = new HoverBorders(this);
    hover->add(m_picture1, m_label1);
    hover->add(m_picture2, m_label2);

    setTabOrder(m_grid->view(), m_checkClienti);
    setTabOrder(m_checkClienti, m_chkFornitore);
    setTabOrder(m_chkFornitore, m_textRagSoc);
    setTabOrder(m_textRagSoc, m_command1);
}

// Builds the query and, as a side effect, sets the grid's caption to match. With Fornitore checked
// and "ros" typed, the conditions are Fornitore = 'SI' and plicora_prefix(RagioneSociale, ?),
// joined by AND, with "ros" as the one parameter; the caption reads "Elenco Fornitori che
// cominciano per   ROS". With no box checked and no name there is no WHERE, and every record is
// listed.
ListQuery FormRicercaCliente::CreateSql()
{
    ListQuery query { selectColumns(), {} };
    QStringList conditions;
    // Text compares ignoring letter case, as in the archive's own engine: "Si" is a supplier too.
    if (m_chkFornitore->isChecked()) {
        conditions.append(QStringLiteral("Fornitore = 'SI' COLLATE PLICORA_NOCASE"));
        m_grid->setCaption(QStringLiteral("Elenco Fornitori"));
    } else if (m_checkClienti->isChecked()) {
        conditions.append(QStringLiteral("Fornitore = 'NO' COLLATE PLICORA_NOCASE"));
        m_grid->setCaption(QStringLiteral("Elenco CLienti"));
    } else {
        m_grid->setCaption(QStringLiteral("Elenco Clienti/Fornitori"));
    }

    const QString name = m_textRagSoc->text();
    if (!name.isEmpty()) {
        // Case, accents and apostrophes ignored as NamePrefix says; % _ * [ ? are plain characters.
        conditions.append(QStringLiteral("plicora_prefix(RagioneSociale, ?)"));
        query.parameters.append(name);
        // Extends the caption chosen just above, so it has to follow the check box branches. The
        // upper case is for display; the parameter keeps the text as typed.
        m_grid->setCaption(m_grid->caption() + QStringLiteral(" che cominciano per   ") + name.toUpper());
    }

    if (!conditions.isEmpty())
        query.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    query.sql += orderByName;
    return query;
}

void FormRicercaCliente::showGridMenu(const QPoint &at)
{
    // popup() returns at once, so the menu must outlive this function; it lives on the heap and
    // deletes itself when closed.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(
        QStringLiteral("Aggiungi tutti quelli elencati"), this, &FormRicercaCliente::selectAllListed);
    // The view reports the position in its viewport's coordinates, hence the mapping from the
    // viewport and not from the view.
    menu->popup(m_grid->view()->viewport()->mapToGlobal(at));
}

void FormRicercaCliente::selectAllListed()
{
    // The grid fetches rows as it scrolls: the list query tells them all.
    QStringList listed;
    // The identifiers gather in a local list, so a read that fails halfway leaves m_allListed as
    // it was and the dialog open, with the error in the caption.
    try {
        const ListQuery &query = m_dataLookup->recordSource();
        Snapshot rows
            = ArchiveDatabase::open(m_dataLookup->databaseName()).openSnapshot(query.sql, query.parameters);
        for (; !rows.isEof(); rows.moveNext())
            listed.append(rows.value(QStringLiteral("ID")).toString());
    } catch (const DatabaseError &) {
        m_grid->setCaption(QStringLiteral("Impossibile leggere l'archivio dei clienti"));
        return;
    }
    // With nothing listed the command has no effect and the dialog stays open.
    if (listed.isEmpty())
        return;
    m_allListed = listed;
    accept();
}

void FormRicercaCliente::reload()
{
    m_dataLookup->setRecordSource(CreateSql());
    refreshList();
}

void FormRicercaCliente::refreshList()
{
    if (m_dataLookup->refresh())
        return;
    // The list stays empty and the dialog usable; the user can still cancel.
    m_grid->setCaption(QStringLiteral("Impossibile leggere l'archivio dei clienti"));
    m_archive.WriteErrorLog(QStringLiteral("Errore nella Gestione dell'archivio: Funzione DataLookup\r\n")
        + m_dataLookup->errorDescription());
}

// Keeps at most one box checked. If Clienti is clicked while Fornitore is on, Clienti gets the tag
// and setChecked(false) calls this function again at once for Fornitore; that call finds the tag
// on its `other` and returns, so the list is reloaded once, with both boxes settled. Unchecking a
// box also comes through here, and the reload then drops the condition on the kind.
void FormRicercaCliente::boxClicked(QCheckBox *box, QCheckBox *other, const QString &title, int icon)
{
    // Unchecking the other box raises its handler too; the tag stops it there.
    if (other->property(tagProperty).toString() == tagOn)
        return;
    box->setProperty(tagProperty, tagOn);
    other->setChecked(false);
    box->setProperty(tagProperty, QString());
    setWindowTitle(title);
    setWindowIcon(Pictures::imageList1Icon(icon));
    reload();
}

void FormRicercaCliente::gridRowChanged(int row)
{
    if (row < 0)
        return;
    // A null ID becomes an empty string, which chosenClientId() reports as no choice.
    m_chosenClientId = NullToEmpty(m_grid->columnValue(QStringLiteral("ID")));
}

std::optional<QString> FormRicercaCliente::chosenClientId() const
{
    if (m_chosenClientId.isEmpty())
        return std::nullopt;
    return m_chosenClientId;
}

// Esc and Picture2 both end here. Moving through the grid has already stored an identifier, so it
// must be cleared or a cancelled dialog would still report a client.
void FormRicercaCliente::reject()
{
    m_chosenClientId.clear();
    QDialog::reject();
}

// QDialog's own handler would call reject() and lose the chosen row, so it is not called. The
// visibility test keeps a close event that reaches an already hidden dialog from turning a
// finished reject() into an accept().
void FormRicercaCliente::closeEvent(QCloseEvent *event)
{
    // The close box selects, like Picture1.
    if (isVisible())
        accept();
    event->accept();
}

// Returning true stops the key before the watched control gets it. Esc cancels from any filtered
// control, while the other keys are special only in the name field.
bool FormRicercaCliente::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (watched == m_textRagSoc) {
            // Stops only a typed apostrophe: pasted text may still hold one, and CreateSql()
            // passes it on as part of the parameter.
            if (key->text() == QLatin1String("'"))
                return true;
            if (isEnter(key)) {
                accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
