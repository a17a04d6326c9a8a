#pragma once

#include "merge/post/PostalChoice.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

// Asks for the label sheet and the labels already used ("Stampa
// etichette...") or for the envelope size ("Stampa buste...").
class PostalDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Kind
    {
        Labels,
        Envelopes
    };

    explicit PostalDialog(Kind kind, QWidget *parent = nullptr);

    // What is chosen now.
    PostalChoice choice() const;

private:
    void formatChanged();

    Kind m_kind;
    QComboBox *m_format = nullptr;
    QSpinBox *m_skip = nullptr;
};
