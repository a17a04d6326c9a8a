/*
 * Turns the reports of a merge run into short lines in events, so a test can compare the whole
 * sequence at once. Details that the lines leave out are kept in separate fields, and two optional
 * callbacks let a test step in while the run is going on.
 */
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

void FakeRunObserver::copyDone(int done, int total, const Recipient &letter)
{
    letters.append(letter);
    // The last two values go in through one arg() call, so a "%4" inside a client's name is not
    // taken for a placeholder.
    events.append(QStringLiteral("copy %1/%2 %3 %4")
                      .arg(done)
                      .arg(total)
                      .arg(letter.clientId.text(),
                          letter.isFilled() ? letter.client.RagioneSociale : QStringLiteral("-")));
    // Comes last, so the callback already finds this copy in letters and events.
    if (onCopyDone)
        onCopyDone(done);
}

std::optional<EquipmentRecordData> FakeRunObserver::chooseEquipment(
    const Recipient &letter, const QList<EquipmentRow> &owned)
{
    const QString clientId = letter.clientId.text();
    ++chooserCalls;
    clientIdSeenByChooser = clientId;
    // Holds the rows of the latest question only, while chooserCalls keeps counting.
    rowsSeenByChooser.clear();
    for (const EquipmentRow &row : owned)
        rowsSeenByChooser.append(row.autoid);
    events.append(QStringLiteral("chooser ") + clientId);
    if (onChoose)
        return onChoose(clientId);
    return std::nullopt;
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
    }
}
