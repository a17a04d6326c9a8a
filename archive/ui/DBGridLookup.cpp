/*
 * Shows the rows of a DataLookup's query model in a table under a caption, and passes the table's
 * row changes, double clicks and key presses on as signals of its own. The table works directly on
 * the source's model, so row counts and cell values are read from there on demand. When the source
 * reports a refresh, headings and widths are put back and the first row becomes current. Columns
 * and source may be set in either order, since both setters apply the column settings.
 */
#include "archive/ui/DBGridLookup.h"

#include "archive/ui/DataLookup.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

DBGridLookup::DBGridLookup(QWidget *parent)
    : QFrame(parent)
    , m_caption(new QLabel(this))
    , m_view(new QTableView(this))
{
    setFrameShape(QFrame::StyledPanel);

    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Raised);
    m_caption->setAutoFillBackground(true);
    m_caption->setBackgroundRole(QPalette::Button);

    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setTabKeyNavigation(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Key events go to the table, not to this frame, so keyPressed depends on this filter.
    m_view->installEventFilter(this);
    connect(m_view, &QTableView::doubleClicked, this, [this] { emit doubleClicked(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addWidget(m_view);
}

void DBGridLookup::setDataSource(DataLookup *dataSource)
{
    m_dataSource = dataSource;
    m_view->setModel(dataSource->model());
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](
            const QModelIndex &current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
    connect(dataSource, &DataLookup::refreshed, this, [this] {
        applyColumns();
        setCurrentRowIndex(0);
    });
    applyColumns();
}

void DBGridLookup::setColumns(const QList<Column> &columns)
{
    m_columns = columns;
    applyColumns();
}

QString DBGridLookup::caption() const
{
    return m_caption->text();
}

void DBGridLookup::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

int DBGridLookup::currentRowIndex() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DBGridLookup::setCurrentRowIndex(int row)
{
    if (!m_dataSource)
        return;
    // In an empty list index(0, 0) is invalid, so the refresh handler can ask for row 0 without
    // checking first.
    const QModelIndex index = m_dataSource->model()->index(row, 0);
    if (index.isValid())
        m_view->setCurrentIndex(index);
}

int DBGridLookup::rowCount() const
{
    return m_dataSource ? m_dataSource->model()->rowCount() : 0;
}

QVariant DBGridLookup::columnValue(const QString &columnName) const
{
    const int row = currentRowIndex();
    if (!m_dataSource || row < 0)
        return {};
    const QSqlQueryModel *model = m_dataSource->model();
    // The name is looked up in the query's own record, letter case ignored; an unknown name gives
    // -1 and so an invalid value.
    const int column = model->record().indexOf(columnName);
    return column < 0 ? QVariant() : model->data(model->index(row, column));
}

bool DBGridLookup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress)
        emit keyPressed(static_cast<QKeyEvent *>(event)->key());
    return QFrame::eventFilter(watched, event);
}

void DBGridLookup::applyColumns()
{
    if (!m_dataSource)
        return;
    // A refill resets the header, so headings and widths go back on each time.
    QSqlQueryModel *model = m_dataSource->model();
    // Stops at the shorter of the two: after a failed refresh the model has no columns, and
    // nothing is touched.
    for (int column = 0; column < m_columns.size() && column < model->columnCount(); ++column) {
        model->setHeaderData(column, Qt::Horizontal, m_columns.at(column).heading);
        m_view->setColumnWidth(column, m_columns.at(column).width);
    }
}
