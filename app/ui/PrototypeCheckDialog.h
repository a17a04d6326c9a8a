#pragma once

#include "merge/core/PrototypeCheck.h"

#include <QDialog>

class QListWidget;

// "Controlla prototipo": the markers typed wrong that the check found in
// the prototype, one a line with where it is and the words around it.
// Before a run it asks whether to go on ("Continua", accepted) or not
// ("Annulla"); asked for from its own button it only shows them
// ("Chiudi").
class PrototypeCheckDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Purpose
    {
        BeforeRun,
        Review,
    };

    PrototypeCheckDialog(const QList<MarkerSuspect> &suspects, Purpose purpose, QWidget *parent = nullptr);

private:
    QListWidget *m_list = nullptr;
};
