#pragma once

#include "archive/core/RecipientSelection.h"
#include "merge/core/ParserView.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QTextStream>

// The substitution without a window: the equipment comes from the command
// line, and whatever needs the user's attention becomes a warning line.
class BatchView : public ParserView
{
public:
    BatchView(QMap<QString, QString> equipment, QTextStream &warnings);

    void setProgressText(const QString &text) override;
    void chooseEquipment() override;

    // The letters about to be filled, in order: a letter with its
    // equipment row chosen in advance is filled with that row.
    void setLetters(const QList<Recipient> &letters);

    // Called after each copy: warns when its client was not in the archive
    // (the substitution names every client it finds before filling it).
    void copyDone(const QString &clientId);

private:
    void warnOnce(const QString &clientId, const QString &text);

    QMap<QString, QString> m_equipment;
    QTextStream &m_warnings;
    QSet<QString> m_warned;
    QList<Recipient> m_letters;
    qsizetype m_next = 0;
    bool m_clientFound = false;
};
