#pragma once

#include "merge/delivery/Channel.h"
#include "merge/delivery/Mailing.h"

#include <chrono>
#include <functional>

class Printer;

// Letters by fax through a CUPS fax queue (a fax4CUPS-style backend for
// HylaFAX, efax, mgetty or CapiSuite): each letter's PDF is a job of its
// own, titled "<ID> <RagioneSociale> - <numero>", with the client's fax
// number (Tele2, see FaxNumber) in E.164 form in the queue's number option
// ("phone" unless set otherwise). The handover follows the job through the
// print system until it is completed ("inviato"), aborted or canceled
// ("rifiutato"), or stopped with its queue ("da verificare": it may still
// go when someone starts the queue, so it is never sent again unasked);
// the reply in the journal says which, with the job's id and the queue's
// last words.
class FaxQueueChannel : public Channel
{
public:
    struct Setup
    {
        QString prototypePath;
        QString queue; // a CUPS destination, as Printer takes it
        QString numberOption = QStringLiteral("phone");
        QString region = QStringLiteral("IT");
        std::chrono::milliseconds pollEvery { 2000 };
        // A job not settled by then is left in the queue "da verificare".
        std::chrono::milliseconds followFor { std::chrono::hours(1) };
        std::function<void(std::chrono::milliseconds)> wait; // sleeps between looks at the job
        std::function<bool()> interrupted; // may be empty: the job is then followed to its end
    };

    // `printer` outlives the channel.
    FaxQueueChannel(Setup setup, Printer &printer);

    // The mailing: the prototype, the queue's number option and the channel.
    static Mailing mailing(const Setup &setup);

    Destination destination(const Recipient &letter, QString *address) const override;
    QString stateOf(Destination destination) const override;
    Parcel prepare(const Recipient &letter, const QByteArray &file, QString *error) override;
    SendOutcome check() override;
    SendOutcome handOver(const Parcel &parcel) override;
    QString dryRunSuffix() const override { return QStringLiteral("pdf"); }

private:
    SendOutcome follow(int jobId);

    Setup m_setup;
    Printer &m_printer;
};
