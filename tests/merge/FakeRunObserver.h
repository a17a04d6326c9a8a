#pragma once

#include "merge/core/RunObserver.h"

#include <QStringList>
#include <functional>

// Follows a run, recording every report in order.
class FakeRunObserver : public RunObserver
{
public:
    void runStarted(int recipients) override;
    void fillingCopy(const QString &clientName) override;
    void copyDone(int done, int total, const Recipient &letter) override;
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned) override;
    void outputReady() override;
    void runFinished(RunOutcome outcome) override;

    // "started 3", "filling Rossi", "copy 1/3 42 Rossi" ("copy 1/3 99 -" for
    // a client the archive lacks), "chooser 12", "output ready",
    // "finished completed" or "finished failed"
    QStringList events;
    // The name of the last copy being filled.
    QString fillingName;
    int chooserCalls = 0;
    // The client the chooser was asked about, and the rows it was offered.
    QString clientIdSeenByChooser;
    QList<qint64> rowsSeenByChooser;
    // Called after each copy is done, with how many are done.
    std::function<void(int done)> onCopyDone;
    // What the user does in the chooser; nothing means Esc.
    std::function<std::optional<EquipmentRecordData>(const QString &clientId)> onChoose;
    // Every letter as copyDone() was told of it.
    QList<Recipient> letters;
};
