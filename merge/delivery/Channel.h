#pragma once

#include "archive/core/Recipient.h"
#include "merge/delivery/DeliveryEntry.h"
#include "platform/mail/SendOutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One way letters leave the office (e-mail, fax, ...): where a filled letter
// goes, what is handed over for it, and the handover itself. A delivery
// run keeps everything else: the journal, at most once, letters in doubt,
// pacing, retries, pause and stop, the report. One channel object serves
// one lane (one connection), from one thread at a time.
class Channel
{
public:
    virtual ~Channel() = default;

    // What is handed over for one letter.
    struct Parcel
    {
        QString address; // where it goes, as the journal and the report show it
        QStringList to; // the destinations handed over to
        QString reference; // what the other end knows it by (a Message-ID), kept in the journal
        QByteArray bytes; // as handed over, and as a dry run writes it
        QString title = {}; // what the other end lists it as (a fax job's title); may be empty
    };

    enum class Destination
    {
        Ready,
        Missing, // the client has nowhere to receive it
        Invalid, // what the client has is no destination of this channel
    };

    // Where the filled letter would go; `address` gets its text as the
    // archive holds it or as it will be sent.
    virtual Destination destination(const Recipient &letter, QString *address) const = 0;

    // The state of a letter that has no destination (Missing) or none of
    // this channel (Invalid), as the journal keeps it and the user reads it.
    virtual QString stateOf(Destination destination) const
    {
        return destination == Destination::Missing ? DeliveryState::noAddress : DeliveryState::invalidAddress;
    }

    // The parcel for the filled letter and its file. An empty parcel, with
    // an Italian line in `error`, when the channel's own settings are wrong:
    // that is so for every letter, and ends the run.
    virtual Parcel prepare(const Recipient &letter, const QByteArray &file, QString *error) = 0;

    // Connects and logs in without handing anything over.
    virtual SendOutcome check() = 0;

    // Hands the parcel over once; the run decides about retries.
    virtual SendOutcome handOver(const Parcel &parcel) = 0;

    // After a parcel was taken: a copy kept where the channel keeps one (the
    // Sent folder). Empty, or why the copy failed, in Italian.
    virtual QString keepCopy(const Parcel &) { return {}; }

    // The largest parcel the other end takes, as it said at check(); 0: unknown.
    virtual qint64 sizeLimit() const { return 0; }

    // The suffix of the files a dry run writes instead of handing over.
    virtual QString dryRunSuffix() const = 0;
};
