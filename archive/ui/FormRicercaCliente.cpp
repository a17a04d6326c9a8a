#include "archive/ui/FormRicercaCliente.h"

#include "archive/core/ArchiveAccess.h"
#include "archive/core/ClientRecord.h"
#include "archive/ui/DBGridLookup.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

namespace {

const char *const tagProperty = "Tag";
const QString tagOn = QStringLiteral("ON");

// Grid columns: heading, archive column, width in pixels.
struct GridColumn
{
    const char *heading;
    const char *column;
    int width;
};
constexpr GridColumn gridColumns[] = {
    { "Codice", "progressivo", 50 },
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

const QString orderByName = QStringLiteral(" ORDER BY RagioneSociale COLLATE PLICORA");

QFont namedFont(const QString &family, qreal pointSize, bool bold = false)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

QLabel *pictureLabel(QWidget *parent, int left, int top, int size, int picture)
{
    auto *label = new QLabel(parent);
    label->setGeometry(Twips::rect(left, top, size, size));
    label->setPixmap(Pictures::imageList1(picture, label->size()));
    label->setMouseTracking(true);
    return label;
}

QLabel *textLabel(QWidget *parent, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->move(Twips::toPixels(left), Twips::toPixels(top));
    label->adjustSize();
    return label;
}

} // namespace

FormRicercaCliente::FormRicercaCliente(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_dataLookup(new DataLookup(this))
{
    buildLayout();

    connect(m_checkClienti, &QCheckBox::toggled, this,
        [this] { boxClicked(m_checkClienti, m_chkFornitore, QStringLiteral("Ricerca Clienti"), 2); });
    connect(m_chkFornitore, &QCheckBox::toggled, this,
        [this] { boxClicked(m_chkFornitore, m_checkClienti, QStringLiteral("Ricerca Fornitori"), 66); });
    connect(m_textRagSoc, &QLineEdit::textChanged, this, &FormRicercaCliente::reload);
    connect(m_command1, &QPushButton::clicked, this, &FormRicercaCliente::reload);
    connect(m_grid, &DBGridLookup::currentRowChanged, this, &FormRicercaCliente::gridRowChanged);
    connect(m_grid, &DBGridLookup::doubleClicked, this, &FormRicercaCliente::accept);
    connect(m_grid, &DBGridLookup::keyPressed, this, [this](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            accept();
    });

    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, &FormRicercaCliente::showGridMenu);

    // The window sees every key before the control that has the focus.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    m_dataLookup->setDatabaseName(ArchivePath);
    setWindowIcon(Pictures::imageList1Icon(4));
    ClearClientRecord();
    m_dataLookup->setRecordSource({ selectColumns() + orderByName, {} });
    m_grid->setCaption(QStringLiteral("Elenco Clienti / Fornitori"));
    refreshList();
}

void FormRicercaCliente::buildLayout()
{
    setObjectName(QStringLiteral("FormRicercaCliente"));
    setWindowTitle(QStringLiteral("  Selezione Cliente"));
    setFont(namedFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(Twips::toPixels(10500), Twips::toPixels(4395));
    move(Twips::toPixels(990), Twips::toPixels(1725));
    setMouseTracking(true);

    m_dataLookup->setObjectName(QStringLiteral("DataLookup"));

    m_grid = new DBGridLookup(this);
    m_grid->setObjectName(QStringLiteral("DBGridLookup"));
    m_grid->setGeometry(Twips::rect(90, 120, 8925, 4215));
    QList<DBGridLookup::Column> columns;
    for (const GridColumn &column : gridColumns)
        columns.append({ QLatin1String(column.heading), column.width });
    m_grid->setColumns(columns);
    m_grid->setDataSource(m_dataLookup);

    m_picture1 = pictureLabel(this, 9375, 135, 720, 17);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_label1 = textLabel(this, QStringLiteral("Seleziona"), 9375, 855);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setMouseTracking(true);

    const QFont boxFont = namedFont(QStringLiteral("MS Sans Serif"), 9.75);
    m_checkClienti = new QCheckBox(QStringLiteral("Clienti"), this);
    m_checkClienti->setObjectName(QStringLiteral("CheckCLienti"));
    m_checkClienti->setFont(boxFont);
    m_checkClienti->setGeometry(Twips::rect(9150, 1200, 1335, 375));
    m_chkFornitore = new QCheckBox(QStringLiteral("Fornitore"), this);
    m_chkFornitore->setObjectName(QStringLiteral("ChkFornitore"));
    m_chkFornitore->setFont(boxFont);
    m_chkFornitore->setGeometry(Twips::rect(9150, 1560, 1335, 375));

    m_label3 = textLabel(this, QStringLiteral("Ragione S."), 9120, 2160);
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_textRagSoc = new QLineEdit(this);
    m_textRagSoc->setObjectName(QStringLiteral("TextRagSoc"));
    m_textRagSoc->setGeometry(Twips::rect(9120, 2400, 1335, 285));

    m_command1 = new QPushButton(QStringLiteral("->"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setFont(namedFont(QStringLiteral("MS Sans Serif"), 8.25, true));
    m_command1->setGeometry(Twips::rect(10080, 2760, 375, 375));
    m_command1->setAutoDefault(false);

    m_picture2 = pictureLabel(this, 9495, 3255, 480, 78);
    m_picture2->setObjectName(QStringLiteral("Picture2"));
    m_label2 = textLabel(this, QStringLiteral("Annulla"), 9495, 3975);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setMouseTracking(true);

    setTabOrder(m_grid->view(), m_checkClienti);
    setTabOrder(m_checkClienti, m_chkFornitore);
    setTabOrder(m_chkFornitore, m_textRagSoc);
    setTabOrder(m_textRagSoc, m_command1);
}

ListQuery FormRicercaCliente::CreateSql()
{
    ListQuery query { selectColumns(), {} };
    QStringList conditions;
    if (m_chkFornitore->isChecked()) {
        conditions.append(QStringLiteral("Fornitore = 'SI'"));
        m_grid->setCaption(QStringLiteral("Elenco Fornitori"));
    } else if (m_checkClienti->isChecked()) {
        conditions.append(QStringLiteral("Fornitore = 'NO'"));
        m_grid->setCaption(QStringLiteral("Elenco CLienti"));
    } else {
        m_grid->setCaption(QStringLiteral("Elenco Clienti/Fornitori"));
    }

    const QString name = m_textRagSoc->text();
    if (!name.isEmpty()) {
        // Any letter case; % _ * [ ? are plain characters here.
        conditions.append(QStringLiteral("plicora_prefix(RagioneSociale, ?)"));
        query.parameters.append(name);
        m_grid->setCaption(m_grid->caption() + QStringLiteral(" che cominciano per   ") + name.toUpper());
    }

    if (!conditions.isEmpty())
        query.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    query.sql += orderByName;
    return query;
}

void FormRicercaCliente::showGridMenu(const QPoint &at)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Aggiungi tutti quelli elencati"), this, &FormRicercaCliente::selectAllListed);
    menu->popup(m_grid->view()->viewport()->mapToGlobal(at));
}

void FormRicercaCliente::selectAllListed()
{
    // The grid fetches rows as it scrolls: the list query tells them all.
    QStringList listed;
    try {
        const ListQuery &query = m_dataLookup->recordSource();
        Snapshot rows = ArchiveDatabase::open(m_dataLookup->databaseName()).openSnapshot(query.sql, query.parameters);
        for (; !rows.isEof(); rows.moveNext())
            listed.append(rows.value(QStringLiteral("ID")).toString());
    } catch (const DatabaseError &) {
        m_grid->setCaption(QStringLiteral("Impossibile leggere l'archivio dei clienti"));
        return;
    }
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
    WriteErrorLog(QStringLiteral("Errore nella Gestione dell'archivio: Funzione DataLookup\r\n")
        + m_dataLookup->errorDescription());
}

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
    ClientRecord.ID = NullToEmpty(m_grid->columnValue(QStringLiteral("ID")));
}

void FormRicercaCliente::reject()
{
    ClientRecord.ID.clear();
    QDialog::reject();
}

void FormRicercaCliente::closeEvent(QCloseEvent *event)
{
    // The close box selects, like Picture1.
    if (isVisible())
        accept();
    event->accept();
}

bool FormRicercaCliente::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (watched == m_textRagSoc) {
            if (key->text() == QLatin1String("'"))
                return true;
            if (isEnter(key)) {
                accept();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseMove:
        if (watched == m_picture1 || watched == m_label1) {
            setHoverBorder(m_picture1, watched == m_picture1);
            return true;
        }
        if (watched == m_picture2 || watched == m_label2) {
            setHoverBorder(m_picture2, watched == m_picture2);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto *picture = qobject_cast<QWidget *>(watched);
        if ((watched == m_picture1 || watched == m_picture2) && mouse->button() == Qt::LeftButton
            && picture->rect().contains(mouse->position().toPoint())) {
            if (watched == m_picture1)
                accept();
            else
                reject();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void FormRicercaCliente::mouseMoveEvent(QMouseEvent *event)
{
    // Only the bare background clears both borders, not a control that
    // passed the move on.
    if (!childAt(event->position().toPoint())) {
        setHoverBorder(m_picture1, false);
        setHoverBorder(m_picture2, false);
    }
    QDialog::mouseMoveEvent(event);
}

void FormRicercaCliente::setHoverBorder(QLabel *picture, bool on)
{
    picture->setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
}
