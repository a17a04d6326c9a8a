/*
 * Stands in for the main window during a run: each call adds a line to events and, where there is
 * a state to show, updates the field holding the latest value. Tests can check the order of calls
 * or just the final state.
 */
#include "tests/merge/FakeRunView.h"

void FakeRunView::setProgressText(const QString &text)
{
    progressText = text;
    events.append(QStringLiteral("text ") + text);
}

std::optional<EquipmentRecordData> FakeRunView::chooseEquipment(const QString &clientId)
{
    ++chooserCalls;
    clientIdSeenByChooser = clientId;
    events.append(QStringLiteral("chooser ") + clientId);
    // Recorded first, so the callback can already see the question in events.
    if (onChoose)
        return onChoose(clientId);
    return std::nullopt;
}

void FakeRunView::showProgressFrame()
{
    frameVisible = true;
    events.append(QStringLiteral("frame shown"));
}

void FakeRunView::hideProgressFrame()
{
    frameVisible = false;
    events.append(QStringLiteral("frame hidden"));
}

void FakeRunView::setProgress(int value, int maximum)
{
    progressValue = value;
    progressMaximum = maximum;
    events.append(QStringLiteral("progress %1/%2").arg(value).arg(maximum));
}

void FakeRunView::resetMainWindow()
{
    events.append(QStringLiteral("reset"));
}
