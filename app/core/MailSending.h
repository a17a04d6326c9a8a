#pragma once

#include "app/core/BackgroundTask.h"
#include "archive/core/EquipmentRecord.h"
#include "archive/core/Recipient.h"
#include "merge/delivery/Delivery.h"
#include "merge/delivery/DeliveryEntry.h"
#include "merge/output/ConversionPool.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class Archive;
class Channel;
class DeliveryRun;

// Runs the work of "Invio per e-mail" on a thread of its own, so that the
// window stays responsive: a mail run (login, then each letter made as a
// PDF and mailed as it is finished), or one letter's PDF for the preview.
// One task at a time. Pause holds the run before the next message; stop
// lets the message in flight finish and ends the run there. Signals are
// emitted on the thread that owns this object; equipment questions are
// asked there too.
class MailSending : public QObject
{
    Q_OBJECT

public:
    using ChooseEquipment = std::function<std::optional<EquipmentRecordData>(
        const Recipient &letter, const QList<EquipmentRow> &owned)>;

    struct Services
    {
        // The offices that convert the letters, numbered from 1.
        ConversionPool::OfficeFactory makeOffice;
        // Asked when a letter's client owns several pieces of equipment and
        // none was chosen in advance, as the letter run asks.
        ChooseEquipment chooseEquipment;
        QString workParent; // where the work folders go
        int jobs = 1;
    };

    struct Result
    {
        QList<DeliveryEntry> entries; // every letter looked at, in order
        QList<Recipient> unsendable; // no address, or one that is no mailbox
        QString failure; // why the run ended early (login, TLS, office), in Italian
        bool interrupted = false; // stopped by the user
        // Letters left unsent because the run ended early; each is among
        // `entries` too, "non inviato".
        qsizetype notReached = 0;
    };

    explicit MailSending(Services services, QObject *parent = nullptr);
    // Stops the task in hand and waits for it to end.
    ~MailSending() override;

    bool isBusy() const { return m_task.isBusy(); }

    // A wait for pacing and retries that ends early when the task stops.
    Delivery::Wait interruptibleWait();
    // For DeliveryRun::Setup: tells waiting() of each wait before a retry,
    // and whether the task is to stop. Callable from any thread.
    std::function<void(const QString &)> waitingReport();
    std::function<bool()> stopCheck();

    // Logs in, then makes and mails every letter of `run` that `wanted`
    // accepts (all without it) and the journal does not hold as settled.
    // `run` and `archive` (the run's snapshot) are not touched by the caller
    // until finished(). Ends with finished().
    void start(std::shared_ptr<DeliveryRun> run, const Archive &archive, const QString &prototypePath,
        std::function<bool(const Recipient &)> wanted = {});

    // Makes `letter`'s PDF and hands it over through `channel` as `message`
    // (the filled letter whose texts the message carries, addressed as the
    // channel should deliver it), without any journal: a test message.
    // Ends with testSent().
    void sendTest(std::shared_ptr<Channel> channel, const Archive &archive, const QString &prototypePath,
        const Recipient &letter, const Recipient &message);

    // Writes `letter`'s PDF at `outPath`; ends with pdfMade().
    void makePdf(const Archive &archive, const QString &prototypePath, const Recipient &letter,
        const QString &outPath);

    void pause();
    void resume();
    bool isPaused() const { return m_task.isPaused(); }
    void stop();
    // Whether the task in hand is to stop (asked from its own thread).
    bool stopRequested() const { return m_task.stopRequested(); }

Q_SIGNALS:
    // After the login: the letters an earlier run settled (as the journal
    // holds them) and how many are left to make.
    void begun(const QList<DeliveryEntry> &settled, int toMake);
    // The letter for this client is being filled.
    void preparing(const QString &clientName);
    // The run waits before trying again: "server non raggiungibile, nuovo
    // tentativo tra 30 s".
    void waiting(const QString &why);
    // Its message is being handed to the server.
    void sending(const QString &clientName, const QString &address);
    // `done` of `total` letters are through, the last as `entry`.
    void letterDone(int done, int total, const DeliveryEntry &entry);
    void finished(const MailSending::Result &result);
    // Empty `failure`: the test message went.
    void testSent(const QString &failure);
    // Empty `failure`: the PDF is at `path`.
    void pdfMade(const QString &path, const QString &failure);

private:
    class Sink;
    class Observer;

    // Runs `call` on the owning thread.
    void post(std::function<void()> call);
    std::optional<EquipmentRecordData> askEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned);
    // False once the task is to stop.
    bool waitWhilePaused();

    Services m_services;
    BackgroundTask m_task; // last: its thread ends before the rest goes
};
