#pragma once

#include "archive/core/Recipient.h"
#include "merge/core/RunObserver.h"

#include <QList>
#include <QString>

class Archive;
class MessageBoxService;
class Office;

// Step 3 of the main window: one output document holding a filled copy of
// the prototype for every recipient, shown to the user unsaved.
class GenerationRun
{
public:
    using Outcome = RunOutcome;

    // `observer` follows the run and chooses equipment; it is told nothing
    // of a refused run.
    GenerationRun(Office &office, const Archive &archive, RunObserver &observer, MessageBoxService &messages);

    // `prototypePath` is empty when no prototype is chosen (LabelFile hidden
    // or empty); `recipients` are the list's entries in order.
    Outcome run(const QString &prototypePath, const QList<Recipient> &recipients);

private:
    // "Impossibile utilizzare LibreOffice Writer Correttamente", then the
    // reason on a second line.
    Outcome fail(const QString &reason);

    Office &m_office;
    const Archive &m_archive;
    RunObserver &m_observer;
    MessageBoxService &m_messages;
};
