#pragma once

#include <QFrame>
#include <QList>
#include <QVariant>

class DataLookup;
class QLabel;
class QTableView;

// The read-only grid of the client search: a caption line over the rows of
// its data source. After every refresh of the source the first row, if
// any, becomes the current row.
class DBGridLookup : public QFrame
{
    Q_OBJECT

public:
    explicit DBGridLookup(QWidget *parent = nullptr);

    struct Column
    {
        QString heading;
        int width; // pixels
    };

    void setDataSource(DataLookup *dataSource);
    // Headings and widths of the source's columns, in column order.
    void setColumns(const QList<Column> &columns);

    QString caption() const;
    void setCaption(const QString &caption);

    // The current row, or -1 when there is none.
    int currentRowIndex() const;
    void setCurrentRowIndex(int row);
    // Rows fetched so far: the source fetches more as the grid scrolls.
    int rowCount() const;
    // The value of a named column in the current row; invalid without a current row.
    QVariant columnValue(const QString &columnName) const;

    QTableView *view() const { return m_view; }

signals:
    void currentRowChanged(int row);
    void doubleClicked();
    // Every key pressed in the grid, before the grid handles it.
    void keyPressed(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColumns();

    DataLookup *m_dataSource = nullptr;
    QList<Column> m_columns;
    QLabel *m_caption;
    QTableView *m_view;
};
