#pragma once

#include "archive/core/EquipmentRecord.h"
#include "merge/core/RunView.h"

#include <QStringList>
#include <functional>

// The main window as the run sees it, recording every call in order.
class FakeRunView : public RunView
{
public:
    void setProgressText(const QString &text) override;
    std::optional<EquipmentRecordData> chooseEquipment(const QString &clientId) override;
    void showProgressFrame() override;
    void hideProgressFrame() override;
    void setProgress(int value, int maximum) override;
    void resetMainWindow() override;

    // "frame shown", "progress 1/4", "text Creazione...", "chooser 12",
    // "frame hidden", "reset"
    QStringList events;
    bool frameVisible = false;
    int progressValue = -1;
    int progressMaximum = -1;
    QString progressText;
    int chooserCalls = 0;
    // The client the chooser was asked about.
    QString clientIdSeenByChooser;
    // What the user does in the chooser; nothing means Esc.
    std::function<std::optional<EquipmentRecordData>(const QString &clientId)> onChoose;
};
