#pragma once

#include <QString>
#include <QStringList>

class MessageBoxService;
class Office;
class RunView;

// Step 3 of the main window: one output document holding a filled copy of
// the prototype for every recipient, shown to the user unsaved.
class GenerationRun
{
public:
    enum class Outcome
    {
        Refused, // no prototype chosen: only the "Dati Mancanti" message
        Failed, // the office or a document failed: message shown with the reason, which
                // also goes to the office's log; window as it was
        Completed, // output shown, main window reset
    };

    GenerationRun(Office &office, RunView &view, MessageBoxService &messages);

    // `prototypePath` is empty when no prototype is chosen (LabelFile hidden
    // or empty); `clientIds` are ListID's entries in order.
    Outcome run(const QString &prototypePath, const QStringList &clientIds);

private:
    // "Impossibile utilizzare LibreOffice Writer Correttamente", then the
    // reason on a second line.
    Outcome fail(const QString &reason);

    Office &m_office;
    RunView &m_view;
    MessageBoxService &m_messages;
};
