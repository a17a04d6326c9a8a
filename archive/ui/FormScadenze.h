#pragma once

#include "archive/core/RecipientSelection.h"

#include <QDialog>
#include <functional>

class Clock;
class QLineEdit;
class QLabel;
class QPushButton;

// The small dialog behind the recipient list's "Aggiungi clienti con
// manutenzione in scadenza...": two days, today and today + 30 by the
// clock at opening, and how many clients have equipment due between them
// (both days included). Days are typed as gg/mm/aaaa (one-digit day and
// month too) or aaaa-mm-gg; while one is not a day the dialog says how to
// write it and adds nothing. "Aggiungi" closes it with those found;
// "Annulla" and Esc with nothing.
class FormScadenze : public QDialog
{
    Q_OBJECT

public:
    // The due equipment rows between two days; throws DatabaseError.
    using Finder = std::function<QList<Recipient>(const DateSpan &span)>;

    FormScadenze(const Clock &clock, Finder find, QWidget *parent = nullptr);

    // The due rows found for the days shown, one per row, by day and name.
    const QList<Recipient> &found() const { return m_found; }

private:
    void search();

    Finder m_find;
    QList<Recipient> m_found;
    QLineEdit *m_textDal;
    QLineEdit *m_textAl;
    QLabel *m_labelTrovati;
    QPushButton *m_cmdAggiungi;
};
