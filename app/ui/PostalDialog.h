#pragma once

#include "merge/post/PostalChoice.h"

#include <QDialog>

class FileChooser;
class FileViewer;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

// Asks for the label sheet and the labels already used ("Stampa
// etichette...") or for the envelope size and its sender ("Stampa
// buste...": the given lines, editable, or those of a sender file chosen
// with `files`, as plicora-merge's --sender-file reads it).
class PostalDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Kind
    {
        Labels,
        Envelopes
    };

    // `viewer` opens the help page.
    PostalDialog(Kind kind, const QStringList &sender = {}, FileChooser *files = nullptr,
        FileViewer *viewer = nullptr, QWidget *parent = nullptr);

    // What is chosen now.
    PostalChoice choice() const;

private:
    void formatChanged();
    void chooseSenderFile();

    Kind m_kind;
    QComboBox *m_format = nullptr;
    QSpinBox *m_skip = nullptr;
    FileChooser *m_files = nullptr;
    QPlainTextEdit *m_sender = nullptr;
    QLabel *m_senderProblem = nullptr;
};
