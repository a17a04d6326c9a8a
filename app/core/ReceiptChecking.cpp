/*
 * Runs a receipts check on a worker thread and hands the result back through the object's event
 * loop. The check itself is a static function that uses only its arguments, so it can also run on
 * the caller's thread. The journal is opened afresh by each operation, and no journal object is
 * shared between threads.
 */
#include "app/core/ReceiptChecking.h"

#include "merge/delivery/DeliveryJournal.h"
#include "merge/receipts/ReceiptCheck.h"
#include "platform/core/Clock.h"
#include "platform/mail/ImapFolder.h"

#include <QThread>

namespace {

QString journalAt(const QString &path)
{
    return path.isEmpty() ? DeliveryJournal::defaultPath() : path;
}

} // namespace

ReceiptChecking::ReceiptChecking(const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

ReceiptChecking::~ReceiptChecking()
{
    // The worker uses this object and its clock reference, so neither may go away before it ends.
    if (m_thread)
        m_thread->wait();
}

bool ReceiptChecking::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void ReceiptChecking::start(const Request &request)
{
    if (isRunning())
        return;
    // A finished thread object stays here until the next start; it must have ended fully before
    // reset() deletes it.
    if (m_thread)
        m_thread->wait();
    // The request is captured by value because the caller's copy may be gone while the worker
    // still reads it.
    m_thread.reset(QThread::create([this, request] {
        const Result result = checkNow(request, m_clock);
        // Queued, so the signal is emitted in the thread this object lives in, not in the worker.
        QMetaObject::invokeMethod(
            this, [this, result] { Q_EMIT finished(result); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

ReceiptChecking::Result ReceiptChecking::checkNow(const Request &request, const Clock &clock)
{
    Result result;
    const QString path = journalAt(request.journalPath);
    const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(path, &result.error);
    if (!journal)
        return result;
    result.keptFolder = ReceiptCheck::keptFolderBeside(path);
    ImapFolder folder(request.folder);
    const ReceiptCheck::Result checked = ReceiptCheck::check(folder, *journal,
        { request.folder.url + QLatin1Char(' ') + request.folder.user, result.keptFolder, &clock });
    // When the check fails, the entries and totals stay empty, but the kept folder is already
    // filled in.
    result.error = checked.error;
    if (!result.error.isEmpty())
        return result;
    // Read after the check has worked on the same journal, so the entries reflect what it left
    // there.
    result.entries = ReceiptCheck::withDeliveries(journal->entries(request.runKey), *journal, clock.now());
    result.totals = ReceiptCheck::totals(result.entries, checked.unrecognised);
    return result;
}

QList<DeliveryEntry> ReceiptChecking::notYetPrinted(
    const QString &journalPath, const QString &runKey, const QList<DeliveryEntry> &entries)
{
    QString error;
    const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(journalAt(journalPath), &error);
    QList<DeliveryEntry> toPrint;
    for (const DeliveryEntry &entry : entries) {
        // Without a journal nothing counts as printed, so each failed entry is returned.
        if (ReceiptCheck::failed(entry.delivery)
            && !(journal
                && journal->wasPrinted(runKey, entry.letterKey, entry.messageId, QStringLiteral("lettera"))))
            toPrint.append(entry);
    }
    return toPrint;
}

bool ReceiptChecking::recordPrinted(const QString &journalPath, const QString &runKey,
    const QList<DeliveryEntry> &entries, const Clock &clock, QString *error)
{
    const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(journalAt(journalPath), error);
    if (!journal)
        return false;
    for (const DeliveryEntry &entry : entries) {
        // Stops at the first failure; the entries before it have already been passed to the
        // journal.
        if (!journal->recordPrinted(
                runKey, entry.letterKey, entry.messageId, QStringLiteral("lettera"), clock.now(), error))
            return false;
    }
    return true;
}
