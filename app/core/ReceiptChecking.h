#pragma once

#include "merge/delivery/DeliveryEntry.h"
#include "platform/mail/MailServer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class Clock;
class QThread;

// "Controlla ricevute" for the window: the receipts folder read
// (ReceiptCheck) on a thread of its own, so a slow server never holds the
// window, and the letters of one mailing told with what their receipts
// say. "Stampa i non consegnati" asks which letters are still to print and
// records those printed, so none is printed twice.
class ReceiptChecking : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        MailServer folder; // the receipts folder, with the mail server's user and password
        QString journalPath; // empty: DeliveryJournal::defaultPath()
        QString runKey; // the mailing whose letters are told
    };
    struct Result
    {
        QString error; // the check failed: nothing was recorded
        QString totals; // ReceiptCheck::totals
        QList<DeliveryEntry> entries; // with their delivery columns
        QString keptFolder; // where each entry's receipt is, by its SHA-256
    };

    explicit ReceiptChecking(const Clock &clock, QObject *parent = nullptr);
    ~ReceiptChecking() override; // waits for a check under way

    // Starts a check; `finished` tells its end. Not while one runs.
    void start(const Request &request);
    bool isRunning() const;

    // The check itself, on the caller's thread.
    static Result checkNow(const Request &request, const Clock &clock);

    // Of `entries`, the letters whose delivery failed that were not put on
    // paper yet.
    static QList<DeliveryEntry> notYetPrinted(
        const QString &journalPath, const QString &runKey, const QList<DeliveryEntry> &entries);
    // Records `entries` as printed; false with an Italian line in `error`.
    static bool recordPrinted(const QString &journalPath, const QString &runKey,
        const QList<DeliveryEntry> &entries, const Clock &clock, QString *error);

Q_SIGNALS:
    void finished(const ReceiptChecking::Result &result);

private:
    const Clock &m_clock;
    std::unique_ptr<QThread> m_thread;
};
