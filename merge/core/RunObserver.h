#pragma once

#include "archive/core/EquipmentRecord.h"
#include "archive/core/Recipient.h"

#include <QList>
#include <QString>
#include <optional>

// How a generation run ended.
enum class RunOutcome
{
    Refused, // no prototype chosen: only the "Dati Mancanti" message
    Failed, // the office or a document failed: message shown with the reason,
            // which also goes to the office log
    Completed, // output shown to the user
};

// What a merge run tells while it builds the output document, and the one
// question it asks. Every call comes from inside the run, on its thread; an
// observer with a window keeps it responsive from these calls. What is shown
// of them is the observer's own business.
class RunObserver
{
public:
    virtual ~RunObserver() = default;

    // The output document is being built for `recipients` recipients.
    virtual void runStarted(int /*recipients*/) { }

    // The copy for the client named `clientName` is being filled. Not told for
    // a client the archive does not hold.
    virtual void fillingCopy(const QString & /*clientName*/) { }

    // `done` of `total` copies are made, the last one for `letter`, filled
    // as it is now; not filled when the archive does not hold its client
    // (its copy keeps its markers).
    virtual void copyDone(int /*done*/, int /*total*/, const Recipient & /*letter*/) { }

    // The letter's client owns the several pieces of equipment in `owned`
    // and none was chosen in advance: the one the letter is about, or
    // nullopt to leave the equipment fields empty.
    virtual std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned)
        = 0;

    // Every copy is made and the output saved; the office shows it next.
    virtual void outputReady() { }

    // The run that was started has ended (a refused run never starts).
    virtual void runFinished(RunOutcome /*outcome*/) { }
};
