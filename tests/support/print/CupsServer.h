#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// A private CUPS scheduler for one test: cupsd on a free port of 127.0.0.1
// with its configuration, spool and logs in a folder of its own, job files
// kept. Queues print to files in that folder. Ended when destroyed.
// Needs root (cupsd runs its filters as user lp): isUsable() says why not.
class CupsServer
{
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer &) = delete;
    CupsServer &operator=(const CupsServer &) = delete;

    // Starts the scheduler; false with a reason in problem() when it cannot,
    // also when pdfinfo (poppler-utils), which pageCount() asks, is missing.
    // `faxBackend`: the scheduler's programs are the system's, and its
    // backends only the tests' fax server (see addFaxQueue).
    bool start(bool faxBackend = false);
    const QString &problem() const { return m_problem; }

    // "127.0.0.1:PORT", for CUPS_SERVER.
    QString address() const;
    // Adds an enabled queue writing to its own file through the generic
    // PDF driver (duplex, A4, A5; no trays). False with problem() set.
    bool addQueue(const QString &name);
    // Adds an enabled fax queue (after start(true)) whose backend, a script
    // of the tests, stands in for a fax server: it records each job's
    // title, options and pages (faxJob) and fails the numbers given to
    // failNumber, as a fax without an answer, which aborts the job (or,
    // with `stopOnFailure`, stops the queue and leaves the job in it).
    bool addFaxQueue(const QString &name, bool stopOnFailure = false);
    struct FaxJob
    {
        QString title;
        QStringList options; // name=value, as the backend was given them
        int pages = -1;
    };
    // What the fax backend received for `jobId`, once it has; nullopt before.
    std::optional<FaxJob> faxJob(int jobId) const;
    void failNumber(const QString &number);
    // Stops the queue (cupsdisable); false with problem() set.
    bool stopQueue(const QString &name);
    // The file `queue` printed to.
    QString printedFile(const QString &queue) const;
    // Job files, written out for certain once the scheduler has stopped.
    QString controlFile(int jobId) const;
    QString documentFile(int jobId) const;
    // Ends the scheduler, waiting for it to write its state.
    void stop();
    // Freezes the scheduler (SIGSTOP) and lets it go on (SIGCONT): it still
    // takes connections, as the kernel does for it, but answers nothing.
    // stop() lets a frozen one go on first.
    void freeze();
    void thaw();
    // Waits until `queue`'s output has stopped growing and is not empty.
    bool waitForPrinted(const QString &queue, int timeoutMs) const;

    // The pages of a PDF (a job's document, a queue's output) as pdfinfo
    // counts them; -1 when it cannot read them.
    static int pageCount(const QString &pdfPath);

private:
    bool run(const QString &program, const QStringList &arguments);

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    quint16 m_port = 0;
    QString m_problem;
};
