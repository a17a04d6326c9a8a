#pragma once

#include "merge/core/ParserView.h"

#include <QMap>
#include <QSet>
#include <QString>

class BatchProgress;

// The substitution without a window: the equipment comes from the command
// line, whatever needs the user's attention becomes a warning line, and each
// copy done is a step of the progress.
class BatchView : public ParserView
{
public:
    BatchView(QMap<QString, QString> equipment, BatchProgress &progress);

    void setProgressText(const QString &text) override;
    void chooseEquipment() override;

    // Called after each copy: warns when its client was not in the archive
    // (the substitution names every client it finds before filling it), and
    // steps the progress on.
    void copyDone(const QString &clientId);

private:
    void warnOnce(const QString &clientId, const QString &text);

    QMap<QString, QString> m_equipment;
    BatchProgress &m_progress;
    QSet<QString> m_warned;
    bool m_clientFound = false;
    QString m_clientName;
};
