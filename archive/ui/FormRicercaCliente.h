#pragma once

#include "archive/core/Archive.h"
#include "archive/ui/DataLookup.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class DBGridLookup;
class PictureBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal dialog in which the user picks one client or supplier of
// `archive`. While it is open the choice follows the grid's current row;
// Select (Picture1, double click, Enter, the close box) keeps it, Cancel
// (Picture2, Esc) drops it.
class FormRicercaCliente : public QDialog
{
    Q_OBJECT

public:
    explicit FormRicercaCliente(const Archive &archive, QWidget *parent = nullptr);

    // The identifier of the client chosen; nullopt when the user cancelled
    // or no row was current.
    std::optional<QString> chosenClientId() const;

    // The list query for the two boxes and the name typed so far; also sets
    // the grid caption to match.
    ListQuery CreateSql();

    // The identifiers of every row the list holds, in list order, when the
    // user chose "Aggiungi tutti quelli elencati" from the grid's context
    // menu (the dialog then closes as by Select); empty otherwise.
    const QStringList &allListed() const { return m_allListed; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void reload();
    void refreshList();
    void boxClicked(QCheckBox *box, QCheckBox *other, const QString &title, int icon);
    void gridRowChanged(int row);
    void showGridMenu(const QPoint &at);
    void selectAllListed();

    Archive m_archive;
    QString m_chosenClientId;
    DataLookup *m_dataLookup;
    DBGridLookup *m_grid;
    PictureBox *m_picture1;
    QLabel *m_label1;
    QCheckBox *m_checkClienti;
    QCheckBox *m_chkFornitore;
    QLabel *m_label3;
    QLineEdit *m_textRagSoc;
    QPushButton *m_command1;
    PictureBox *m_picture2;
    QLabel *m_label2;
    QStringList m_allListed;
};
