#pragma once

#include "designer/widgets/FieldTree.h"

#include <QDialog>
#include <memory>

class DesignDocument;
class Office;
class QToolButton;
class QTreeWidgetItem;

// The field tree window of the template designer. While it is open, a new
// document is open in the word processor beside it; a double click on a field
// types the field's marker at the user's cursor in that document, and one on
// an entry of "SE ... FINE" types the block's pair of markers around the
// user's selection (or at the cursor). Closing the
// window closes the document the way the word processor's own close command
// does, so the user is asked before anything unsaved is lost.
class Form1 : public QDialog
{
    Q_OBJECT

public:
    explicit Form1(Office &office, QWidget *parent = nullptr);
    ~Form1() override;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CaricaCampi();
    void typeMarker(const QTreeWidgetItem *item);
    void showInstructions();
    void layOut();
    void closeDesignDocument();

    std::unique_ptr<DesignDocument> m_designDocument;
    FieldTree *m_treeView1;
    QToolButton *m_command1 = nullptr;
};
