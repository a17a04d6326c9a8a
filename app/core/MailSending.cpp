/*
 * Makes letters as PDFs and passes them to a delivery run, a single channel or a file, on the
 * worker thread of one BackgroundTask. A job builds an Observer and a LetterMaker on its own
 * stack, and a full run adds a Sink through which finished letters reach the DeliveryRun. Progress
 * travels back as queued calls that emit the signals on the owning thread, while an equipment
 * question blocks the worker until it is answered there or the task stops. A job's last queued
 * call joins the worker and then emits the closing signal.
 */
#include "app/core/MailSending.h"

#include "app/core/MailSettingsCheck.h"
#include "archive/core/Archive.h"
#include "merge/core/MergedDocument.h"
#include "merge/core/RunObserver.h"
#include "merge/delivery/Channel.h"
#include "merge/delivery/DeliveryRun.h"
#include "merge/output/LetterSink.h"
#include "merge/output/LetterWriter.h"
#include "platform/core/DescribedError.h"
#include "platform/core/WorkFolder.h"
#include "platform/document/TextDocument.h"
#include "platform/office/Office.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSet>

// The merge's reports and its one question, from the worker thread.
class MailSending::Observer : public RunObserver
{
public:
    explicit Observer(MailSending &owner)
        : m_owner(owner)
    {
    }
    void fillingCopy(const QString &clientName) override
    {
        // Captures the owner's pointer and not this observer, which lives on the worker's stack
        // and may be gone when the queued call runs.
        m_owner.post([owner = &m_owner, clientName] { Q_EMIT owner->preparing(clientName); });
    }
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned) override
    {
        return m_owner.askEquipment(letter, owned);
    }
    bool stopRequested() override { return m_owner.stopRequested(); }

private:
    MailSending &m_owner;
};

// Between the writer and the run's sink: holds a paused run before the
// next message, hands nothing more over once stopped, and tells each
// letter's fate.
class MailSending::Sink : public LetterSink
{
public:
    Sink(MailSending &owner, DeliveryRun &run, int total)
        : m_owner(owner)
        , m_run(run)
        , m_total(total)
    {
    }

    void letterReady(const Recipient &letter, const QString &file) override
    {
        // A letter dropped here gets no entry, which is how start() later finds it and reports it
        // as not reached.
        if (!m_owner.waitWhilePaused())
            return;
        // Queued ahead of the hand-over, so sending() is emitted before this letter's
        // letterDone(); name and address are copies for the later call.
        m_owner.post([owner = &m_owner, name = letter.client.RagioneSociale, address = letter.client.EMail] {
            Q_EMIT owner->sending(name, address);
        });
        m_run.sink().letterReady(letter, file);
        told();
    }

    void letterFailed(const Recipient &letter, const QString &reason) override
    {
        m_run.sink().letterFailed(letter, reason);
        told();
    }

private:
    void told()
    {
        const std::optional<DeliveryEntry> entry = m_run.lastTold();
        if (!entry)
            return;
        // The counter advances when the call is queued, not when it runs, so each call carries its
        // own number: 1 of 3, then 2 of 3.
        m_owner.post([owner = &m_owner, done = ++m_done, total = m_total, entry = *entry] {
            Q_EMIT owner->letterDone(done, total, entry);
        });
    }

    MailSending &m_owner;
    DeliveryRun &m_run;
    int m_total;
    int m_done = 0;
};

MailSending::MailSending(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

MailSending::~MailSending() = default;

void MailSending::post(std::function<void()> call)
{
    // m_task is the context of the queued call, so Qt drops calls still pending when it is
    // destroyed and they do not run with a dangling owner pointer.
    m_task.post(std::move(call));
}

Delivery::Wait MailSending::interruptibleWait()
{
    return m_task.interruptibleWait();
}

std::function<void(const QString &)> MailSending::waitingReport()
{
    return [this](const QString &why) { post([this, why] { Q_EMIT waiting(why); }); };
}

std::function<bool()> MailSending::stopCheck()
{
    return [this] { return stopRequested(); };
}

void MailSending::pause()
{
    m_task.pause();
}

void MailSending::resume()
{
    m_task.resume();
}

void MailSending::stop()
{
    m_task.stop();
}

bool MailSending::waitWhilePaused()
{
    return m_task.waitWhilePaused();
}

std::optional<EquipmentRecordData> MailSending::askEquipment(
    const Recipient &letter, const QList<EquipmentRow> &owned)
{
    if (!m_services.chooseEquipment)
        return std::nullopt;
    // ask() wraps the answer in a second optional that is empty on a stop. Flattening it makes a
    // stop and a declined choice look alike, so a caller who must tell them apart checks
    // stopRequested().
    return m_task
        .ask<std::optional<EquipmentRecordData>>(
            [this, letter, owned] { return m_services.chooseEquipment(letter, owned); })
        .value_or(std::nullopt);
}

namespace {

const QString workPrefix = QStringLiteral("mail-");

// `parent`, rid first of the work folders of runs that were killed.
QString withoutStaleWork(const QString &parent)
{
    // Runs inside the initializer of m_work, so old folders go before the new one is made.
    WorkFolder::removeStale(parent, workPrefix);
    return parent;
}

// The merged letters as the writer builds them, and the writer itself, on
// the calling thread. Throws DescribedError.
class LetterMaker
{
public:
    // The build function keeps references to archive and observer and a pointer to this maker, so
    // the first two must outlive it and it must stay where it was constructed.
    LetterMaker(const MailSending::Services &services, const Archive &archive, const QString &prototypePath,
        RunObserver &observer, const std::function<bool()> &stopRequested)
        : m_work(withoutStaleWork(services.workParent), workPrefix)
    {
        if (!m_work.isValid())
            throw DescribedError(
                QStringLiteral("Impossibile creare una cartella di lavoro in %1").arg(services.workParent));
        {
            // The block ends this office's life before the writer is given the factory for its
            // own.
            const std::unique_ptr<Office> office = services.makeOffice(1);
            m_prototype = MergedDocument::loadPrototype(*office, prototypePath);
        }
        const auto build = [this, &archive, &observer](QList<Recipient> &share, TextDocument::Letters held) {
            return MergedDocument::build(
                archive, m_prototype, share, observer, TextDocument::LetterStart::AnyPage, held);
        };
        m_writer.emplace(build, services.makeOffice, services.jobs, m_work.path());
        m_writer->setStopRequested(stopRequested);
    }
    LetterWriter &writer() { return *m_writer; }
    QString workPath() const { return m_work.path(); }

private:
    WorkFolder m_work;
    Fragment m_prototype;
    std::optional<LetterWriter> m_writer;
};

// Runs `work`: what went wrong, in one Italian line, or empty; an
// interruption reads as `interrupted`.
QString failureOf(const std::function<void()> &work, const QString &interrupted = {})
{
    // An exception leaving a thread's function would end the program, so the jobs run their work
    // through here. The general handler stands last to let the two specific ones match first.
    try {
        work();
    } catch (const LetterWriter::Interrupted &) {
        return interrupted;
    } catch (const DescribedError &error) {
        return error.description();
    } catch (const std::exception &error) {
        return QStringLiteral("Errore imprevisto (%1).").arg(QString::fromLocal8Bit(error.what()));
    }
    return {};
}

} // namespace

void MailSending::start(std::shared_ptr<DeliveryRun> run, const Archive &archive,
    const QString &prototypePath, std::function<bool(const Recipient &)> wanted)
{
    m_task.launch([this, run, &archive, prototypePath, wanted] {
        Result result;
        QList<Recipient> toMake;
        QString refused;
        // No text is given for an interruption, so a stop by the user leaves this empty and shows
        // in result.interrupted instead.
        const QString failure = failureOf([&] {
            // A refused login is no exception, so its text goes into refused and the lambda
            // returns; no letter is made before the login is accepted.
            const SendOutcome login = run->connect();
            if (!login.accepted()) {
                refused = MailSettingsCheck::outcomeText(login);
                return;
            }
            toMake = run->begin(wanted);
            post([this, settled = run->entries(), count = int(toMake.size())] {
                Q_EMIT begun(settled, count);
            });
            if (toMake.isEmpty() || stopRequested())
                return;
            Observer observer(*this);
            // A run the server has ended (login, TLS) makes no more letters.
            LetterMaker maker(m_services, archive, prototypePath, observer,
                [this, &run] { return stopRequested() || !run->stopReason().isEmpty(); });
            Sink sink(*this, *run, int(toMake.size()));
            maker.writer().writeEach(toMake, QStringLiteral("pdf"), sink);
        });
        // Reached after a refused login and after a caught exception too.
        run->finish();
        // A refusal comes first, then an error, then the run's own stop reason, which also
        // explains a writer that was halted because of it.
        result.failure = refused.isEmpty() ? failure : refused;
        if (result.failure.isEmpty())
            result.failure = run->stopReason();
        result.entries = run->entries();
        result.unsendable = run->unsendable();
        result.interrupted = stopRequested();
        // The letters the run never reached count as not sent, as they are.
        QSet<QString> told;
        for (const DeliveryEntry &entry : std::as_const(result.entries))
            told.insert(entry.letterKey);
        // With 5 letters to make and 3 told, the other 2 are appended as not sent and notReached
        // becomes 2.
        for (const Recipient &letter : std::as_const(toMake)) {
            if (told.contains(letter.key().text()))
                continue;
            DeliveryEntry unreached = Delivery::entryFor(letter, QDateTime::currentDateTime());
            unreached.state = DeliveryState::notSent;
            unreached.reply = QStringLiteral("non raggiunta: l'invio si è fermato prima");
            result.entries.append(unreached);
            ++result.notReached;
        }
        post([this, result] {
            // Joins first so that isBusy() is already false when finished() is heard. Being queued
            // last, this runs after the progress signals.
            m_task.joinFinished();
            Q_EMIT finished(result);
        });
    });
}

void MailSending::sendTest(std::shared_ptr<Channel> channel, const Archive &archive,
    const QString &prototypePath, const Recipient &letter, const Recipient &message)
{
    m_task.launch([this, channel, &archive, prototypePath, letter, message] {
        QString refused;
        const QString failure = failureOf(
            [&] {
                Observer observer(*this);
                LetterMaker maker(
                    m_services, archive, prototypePath, observer, [this] { return stopRequested(); });
                const QString path = QDir(maker.workPath()).filePath(QStringLiteral("prova.pdf"));
                maker.writer().writeOne({ letter }, path);
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    throw DescribedError(QStringLiteral("Impossibile leggere %1").arg(path));
                // A refusal comes back through refused, and nothing is handed over then.
                const Channel::Parcel parcel = channel->prepare(message, file.readAll(), &refused);
                if (!refused.isEmpty())
                    return;
                if (const SendOutcome sent = channel->handOver(parcel); !sent.accepted())
                    refused = MailSettingsCheck::outcomeText(sent);
            },
            QStringLiteral("Interrotto."));
        post([this, failure = refused.isEmpty() ? failure : refused] {
            m_task.joinFinished();
            Q_EMIT testSent(failure);
        });
    });
}

void MailSending::makePdf(
    const Archive &archive, const QString &prototypePath, const Recipient &letter, const QString &outPath)
{
    m_task.launch([this, &archive, prototypePath, letter, outPath] {
        // The maker and the observer are destroyed inside this call, before the result is posted,
        // so the writer is gone by the time pdfMade() is emitted.
        const QString failure = failureOf(
            [&] {
                Observer observer(*this);
                LetterMaker maker(
                    m_services, archive, prototypePath, observer, [this] { return stopRequested(); });
                maker.writer().writeOne({ letter }, outPath);
            },
            QStringLiteral("Interrotto."));
        post([this, outPath, failure] {
            m_task.joinFinished();
            Q_EMIT pdfMade(outPath, failure);
        });
    });
}
