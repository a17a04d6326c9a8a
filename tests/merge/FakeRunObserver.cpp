#include "tests/merge/FakeRunObserver.h"

void FakeRunObserver::runStarted(int recipients)
{
    events.append(QStringLiteral("started %1").arg(recipients));
}

void FakeRunObserver::fillingCopy(const QString &clientName)
{
    fillingName = clientName;
    events.append(QStringLiteral("filling ") + clientName);
}

void FakeRunObserver::copyDone(
    int done, int total, const QString &clientId, const std::optional<QString> &clientName)
{
    events.append(QStringLiteral("copy %1/%2 %3 %4")
                      .arg(done)
                      .arg(total)
                      .arg(clientId, clientName.value_or(QStringLiteral("-"))));
    if (onCopyDone)
        onCopyDone(done);
}

std::optional<EquipmentRecordData> FakeRunObserver::chooseEquipment(const QString &clientId)
{
    ++chooserCalls;
    clientIdSeenByChooser = clientId;
    events.append(QStringLiteral("chooser ") + clientId);
    if (onChoose)
        return onChoose(clientId);
    return std::nullopt;
}

bool FakeRunObserver::stopRequested()
{
    return stopAfter >= 0 && copiesDone() >= stopAfter;
}

int FakeRunObserver::copiesDone() const
{
    return int(events.filter(QStringLiteral("copy ")).size());
}

void FakeRunObserver::outputReady()
{
    events.append(QStringLiteral("output ready"));
}

void FakeRunObserver::runFinished(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Refused:
        events.append(QStringLiteral("finished refused"));
        break;
    case RunOutcome::Failed:
        events.append(QStringLiteral("finished failed"));
        break;
    case RunOutcome::Completed:
        events.append(QStringLiteral("finished completed"));
        break;
    case RunOutcome::Stopped:
        events.append(QStringLiteral("finished stopped"));
        break;
    }
}
