#pragma once

#include "merge/post/LabelCatalogue.h"
#include "merge/post/PostalChoice.h"

#include <QDialog>

class FileChooser;
class FileViewer;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// Asks for the label sheet and the labels already used ("Stampa
// etichette...") or for the envelope size, its window and its sender
// ("Stampa buste...": the given lines, editable, or those of a sender file
// chosen with `files`, as plicora-merge's --sender-file reads it), with the
// printer's offset and whether the last line of each address is in
// capitals. For labels, "Foglio di prova" asks for the test sheet instead,
// to read the printer's offset off it.
class PostalDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Kind
    {
        Labels,
        Envelopes
    };

    // `layout`: what the settings keep (capitals, the printer's offset);
    // `viewer` opens the help page.
    PostalDialog(Kind kind, const PostalLayout &layout, const QStringList &sender = {},
        FileChooser *files = nullptr, FileViewer *viewer = nullptr, QWidget *parent = nullptr);

    // What is chosen now; no sheet when the typed sheet is not one (the
    // dialog says why and "Stampa" waits).
    PostalChoice choice() const;

private:
    void formatChanged();
    void askTestSheet();
    void chooseSenderFile();

    Kind m_kind;
    LabelCatalogue m_catalogue; // empty when glabels-data is not installed
    QComboBox *m_format = nullptr;
    QSpinBox *m_skip = nullptr;
    QComboBox *m_window = nullptr;
    QCheckBox *m_capitals = nullptr;
    QDoubleSpinBox *m_offsetX = nullptr;
    QDoubleSpinBox *m_offsetY = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_testSheet = nullptr;
    bool m_testSheetAsked = false;
    FileChooser *m_files = nullptr;
    QPlainTextEdit *m_sender = nullptr;
    QLabel *m_senderProblem = nullptr;
};
