#pragma once

#include "merge/core/ParserView.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QTextStream>

// The substitution without a window: the equipment comes from the command
// line, and whatever needs the user's attention becomes a warning line.
class Archive;

class BatchView : public ParserView
{
public:
    // `archive` must outlive the view.
    BatchView(const Archive &archive, QMap<QString, QString> equipment, QTextStream &warnings);

    void setProgressText(const QString &text) override;
    std::optional<EquipmentRecordData> chooseEquipment(const QString &clientId) override;

    // Called after each copy: warns when its client was not in the archive
    // (the substitution names every client it finds before filling it).
    void copyDone(const QString &clientId);

private:
    void warnOnce(const QString &clientId, const QString &text);

    const Archive &m_archive;
    QMap<QString, QString> m_equipment;
    QTextStream &m_warnings;
    QSet<QString> m_warned;
    bool m_clientFound = false;
};
