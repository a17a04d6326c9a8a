/*
 * Sends each letter as one print job and turns what becomes of the job into a SendOutcome. The
 * path runs from prepare, which packs number, PDF bytes and title into a parcel, to handOver,
 * which writes the bytes to a temporary file and prints it, and on to follow, which polls the job.
 * A PrintError before a job id exists gives Unusable; after that it gives InDoubt, because the fax
 * may already be on its way.
 */
#include "merge/fax/FaxQueueChannel.h"

#include "merge/fax/FaxDestination.h"
#include "merge/fax/FaxNumber.h"
#include "platform/print/Printer.h"

#include <QDeadlineTimer>
#include <QTemporaryFile>

namespace {

// A job's title carries archive text: one line, no control characters.
QString titleText(const QString &text)
{
    QString line;
    // A control character becomes a blank instead of vanishing, so words on two lines stay apart;
    // simplified() then trims the ends and folds runs of blanks into one.
    for (const QChar c : text)
        line.append(c.category() == QChar::Other_Control ? QLatin1Char(' ') : c);
    return line.simplified();
}

QString stated(int jobId, const QString &what, const QString &message)
{
    // Both texts go into one arg() call, so a "%1" inside the queue's message stays as it is. Job
    // 12 with the message "busy" might read "lavoro 12 completato: busy".
    return message.isEmpty() ? QStringLiteral("lavoro %1 %2").arg(jobId).arg(what)
                             : QStringLiteral("lavoro %1 %2: %3").arg(jobId).arg(what, message);
}

} // namespace

FaxQueueChannel::FaxQueueChannel(Setup setup, Printer &printer)
    : m_setup(std::move(setup))
    , m_printer(printer)
{
}

Mailing FaxQueueChannel::mailing(const Setup &setup)
{
    // The queue's name is not among these parts, so moving to another queue alone leaves them
    // unchanged.
    return Mailing::of(
        QStringLiteral("fax"), setup.prototypePath, { QStringLiteral("coda"), setup.numberOption });
}

Channel::Destination FaxQueueChannel::destination(const Recipient &letter, QString *address) const
{
    return FaxDestination::of(letter, m_setup.region, address);
}

QString FaxQueueChannel::stateOf(Destination destination) const
{
    return FaxDestination::stateOf(destination);
}

Channel::Parcel FaxQueueChannel::prepare(const Recipient &letter, const QByteArray &file, QString *)
{
    const FaxNumber number = FaxNumber::read(letter.client.Tele2, m_setup.region);
    const QString title
        = titleText(QStringLiteral("%1 %2 - %3")
                        .arg(letter.clientId.text(), letter.client.RagioneSociale, number.e164()));
    return { number.e164(), { number.e164() }, QString(), file, title };
}

SendOutcome FaxQueueChannel::check()
{
    try {
        m_printer.check(m_setup.queue, {});
    } catch (const PrintError &e) {
        return { SendOutcome::Kind::Unusable, 0, e.description() };
    }
    return {};
}

SendOutcome FaxQueueChannel::handOver(const Parcel &parcel)
{
    // Lives until follow() has returned, so the file is still on disk while the job is being
    // followed.
    QTemporaryFile document;
    // The printer opens the file by name, so buffered bytes must be flushed first. A short write
    // counts as a failure too, and no job is made.
    if (!document.open() || document.write(parcel.bytes) != parcel.bytes.size() || !document.flush())
        return { SendOutcome::Kind::Dropped, 0,
            QStringLiteral("impossibile scrivere il fax da inviare: %1").arg(document.errorString()) };
    PrintOptions options;
    options.driverOptions = { { m_setup.numberOption, parcel.to.value(0) } };
    int jobId = 0;
    try {
        jobId = m_printer.print(m_setup.queue, document.fileName(), parcel.title, options);
    } catch (const PrintError &e) {
        // The queue takes no fax now, so it takes none of the others either.
        return { SendOutcome::Kind::Unusable, 0, e.description() };
    }
    return follow(jobId);
}

SendOutcome FaxQueueChannel::follow(int jobId)
{
    using State = Printer::JobStatus::State;
    using Kind = SendOutcome::Kind;
    // Set once for the whole wait, not per look: with the defaults, one hour at 2 seconds a look
    // allows about 1800 looks.
    const QDeadlineTimer deadline(m_setup.followFor);
    for (;;) {
        Printer::JobStatus status;
        try {
            status = m_printer.jobStatus(m_setup.queue, jobId);
        } catch (const PrintError &e) {
            return { Kind::InDoubt, 0, stated(jobId, QStringLiteral("inviato alla coda"), e.description()) };
        }
        switch (status.state) {
        case State::Completed:
            return { Kind::Accepted, 0, stated(jobId, QStringLiteral("completato"), status.message) };
        case State::Aborted:
            return { Kind::Refused, 0, stated(jobId, QStringLiteral("interrotto"), status.message) };
        case State::Canceled:
            return { Kind::Refused, 0, stated(jobId, QStringLiteral("annullato"), status.message) };
        case State::Stopped:
            return { Kind::InDoubt, 0, stated(jobId, QStringLiteral("fermo"), status.message) };
        case State::Pending:
        case State::Held:
        case State::Processing:
            break;
        }
        // Tested after the state, so a job that settles by the last look still gets its real
        // outcome, and even a zero followFor looks once.
        if (deadline.hasExpired() || (m_setup.interrupted && m_setup.interrupted()))
            return { Kind::InDoubt, 0, stated(jobId, QStringLiteral("ancora in coda"), status.message) };
        // Called without a test for empty, unlike interrupted: a Setup must supply wait.
        m_setup.wait(m_setup.pollEvery);
    }
}
