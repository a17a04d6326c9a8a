/*
 * Runs a private cupsd and drives it with the CUPS command line tools. start() checks the
 * requirements, lays out a folder for the spool, logs and configuration, launches the scheduler
 * and waits until its port answers. Queues are added after that, because lpadmin talks to the
 * running server. The folder's "out" directory carries results back to the test: printed output,
 * fax records and the list of numbers to fail. start() and the tool calls leave the reason for a
 * failure in m_problem.
 */
#include "tests/support/print/CupsServer.h"

#include "tests/support/LoopbackPort.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tells whether something listens on the loopback port by opening a connection and closing it
// again at once; no request is sent.
bool accepts(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The driver file given to every queue; start() refuses to go on without it.
const char genericPdf[] = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

} // namespace

CupsServer::CupsServer()
    : m_dir(QDir::tempPath() + QStringLiteral("/plicora-cups-XXXXXX"))
{
}

// Stops cupsd before the members go, since destroying m_dir deletes the folder the scheduler works
// in.
CupsServer::~CupsServer()
{
    stop();
}

QString CupsServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// The checks come first, so a machine lacking a requirement fails before any folder is filled or
// process started. The port is chosen before the configuration is built, which has to name it.
bool CupsServer::start(bool faxBackend)
{
    const QString cupsd
        = QStandardPaths::findExecutable(QStringLiteral("cupsd"), { QStringLiteral("/usr/sbin") });
    if (cupsd.isEmpty() || !QFile::exists(QString::fromLatin1(genericPdf))) {
        m_problem = QStringLiteral("cupsd and the generic PDF driver are needed (cups, cups-filters)");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        m_problem = QStringLiteral("pdfinfo (poppler-utils) is needed to count the printed pages");
        return false;
    }
    if (::geteuid() != 0) {
        m_problem = QStringLiteral("cupsd runs its filters as user lp, so it must be started as root");
        return false;
    }
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no folder for the scheduler");
        return false;
    }
    const QString root = m_dir.path();
    // The scheduler's filters run as lp: they read the folder and write
    // their temporary files.
    QFile::setPermissions(root,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The filters, running as lp, create files in "tmp" and "out", so both get mode 01777 like
    // /tmp. It is set with chmod because QFile's permissions have no sticky bit and mkpath is
    // subject to the umask.
    for (const char *folder : { "spool", "cache", "state", "tmp", "ppd", "out" })
        QDir(root).mkpath(QString::fromLatin1(folder));
    ::chmod(QFile::encodeName(root + QStringLiteral("/tmp")).constData(), 01777);
    ::chmod(QFile::encodeName(root + QStringLiteral("/out")).constData(), 01777);

    // Stays empty without the fax backend, and then no ServerBin line is written and cupsd uses
    // its built-in folder.
    QString serverBin;
    if (faxBackend) {
        // The system's filters and helpers, and a backend folder of our own:
        // cupsd runs a backend only from its ServerBin.
        serverBin = root + QStringLiteral("/serverbin");
        QDir(serverBin).mkpath(QStringLiteral("backend"));
        // Every folder of the system's except "backend" is linked in, so filters and helpers are
        // still found under the new ServerBin.
        for (const QString &folder :
            QDir(QStringLiteral("/usr/lib/cups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (folder != QLatin1String("backend"))
                QFile::link(QStringLiteral("/usr/lib/cups/") + folder, serverBin + QLatin1Char('/') + folder);
        }
        // cupsd picks a backend by the scheme of the device URI, so this file name has to match
        // the "plicorafax:" that addFaxQueue uses. Read and execute rights for others make cupsd
        // run it as lp; without them it would run it as root.
        const QString backend = serverBin + QStringLiteral("/backend/plicorafax");
        if (!QFile::copy(QStringLiteral(PLICORA_FAX_BACKEND), backend)
            || !QFile::setPermissions(backend,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::ExeOther)) {
            m_problem = QStringLiteral("cannot install the fax backend");
            return false;
        }
    }
    m_port = quint16(freeLoopbackPort());
    const QByteArray files = QStringLiteral("FileDevice Yes\n"
                                            "ServerRoot %1\n"
                                            "RequestRoot %1/spool\n"
                                            "CacheDir %1/cache\n"
                                            "StateDir %1/state\n"
                                            "TempDir %1/tmp\n"
                                            "ErrorLog %1/error_log\n"
                                            "AccessLog %1/access_log\n"
                                            "PageLog %1/page_log\n"
                                            "Printcap %1/printcap\n"
                                            "User lp\n"
                                            "Group lp\n")
                                 .arg(root)
                                 .toUtf8()
        + (serverBin.isEmpty() ? QByteArray() : "ServerBin " + QFile::encodeName(serverBin) + '\n');
    // PreserveJobFiles keeps the spool files that controlFile() and documentFile() point to after
    // a job has ended.
    const QByteArray scheduler
        = QStringLiteral("Listen 127.0.0.1:%1\n"
                         "PreserveJobFiles Yes\n"
                         "PreserveJobHistory Yes\n"
                         "Browsing No\n"
                         "WebInterface No\n"
                         "LogLevel info\n"
                         "DefaultAuthType None\n"
                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                         "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                         "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                         "  </Limit>\n</Policy>\n")
              .arg(m_port)
              .toUtf8();
    if (!TestFiles::writeFile(root + QStringLiteral("/cups-files.conf"), files)
        || !TestFiles::writeFile(root + QStringLiteral("/cupsd.conf"), scheduler)) {
        m_problem = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }
    ServerProcess::endWithTheTest(m_cupsd);
    m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_cupsd.setStandardOutputFile(QProcess::nullDevice());
    // -f keeps cupsd in the foreground. Otherwise it would fork, and m_cupsd would follow a
    // process that has already ended, leaving stop() and freeze() nothing to act on.
    m_cupsd.start(cupsd,
        { QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
            QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf") });
    if (!m_cupsd.waitForStarted(10000)) {
        m_problem = QStringLiteral("cupsd did not start");
        return false;
    }
    // A started process is not yet a listening one, so the port is tried every 50 ms for up to 20
    // seconds. On failure the last 2000 bytes of the error log go into the problem, as the folder
    // disappears with this object.
    const QDeadlineTimer deadline(20000);
    while (!accepts(m_port)) {
        if (deadline.hasExpired() || m_cupsd.state() != QProcess::Running) {
            m_problem = QStringLiteral("cupsd does not listen: ")
                + QString::fromUtf8(TestFiles::contentOf(root + QStringLiteral("/error_log")).right(2000));
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// Runs one CUPS tool to its end and succeeds only on a normal exit with code 0 within 30 seconds.
// Output and errors are merged so that m_problem holds whatever the tool said.
bool CupsServer::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool at the private scheduler; without it, lpadmin and cupsdisable would address
    // the system's own.
    environment.insert(QStringLiteral("CUPS_SERVER"), address());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_problem = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool CupsServer::addQueue(const QString &name)
{
    const QString output = printedFile(name);
    // -E has to follow -p: there it enables the queue and lets it accept jobs, while before -p it
    // would ask for encryption. The output path is absolute, so the device URI gets three slashes
    // after "file:".
    return run(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
            QStringLiteral("file://") + output, QStringLiteral("-P"), QString::fromLatin1(genericPdf) });
}

bool CupsServer::addFaxQueue(const QString &name, bool stopOnFailure)
{
    // The part of the URI after the scheme is the "out" folder, where faxJob() looks for records
    // and failNumber() keeps its list.
    return run(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
            QStringLiteral("plicorafax:") + m_dir.path() + QStringLiteral("/out"), QStringLiteral("-P"),
            QString::fromLatin1(genericPdf), QStringLiteral("-o"),
            stopOnFailure ? QStringLiteral("printer-error-policy=stop-printer")
                          : QStringLiteral("printer-error-policy=abort-job") });
}

// Reads the record "fax-ID.txt", one name=value per line, skipping lines with other names. For
// "options=a=1 b=2" the options become "a=1" and "b=2". Without a "pages=" line, pages stays -1; a
// value that is no number gives 0.
std::optional<CupsServer::FaxJob> CupsServer::faxJob(int jobId) const
{
    QFile record(m_dir.path() + QStringLiteral("/out/fax-%1.txt").arg(jobId));
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    FaxJob job;
    for (const QString &line : QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("title=")))
            job.title = line.mid(6);
        else if (line.startsWith(QLatin1String("options=")))
            job.options = line.mid(8).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (line.startsWith(QLatin1String("pages=")))
            job.pages = line.mid(6).toInt();
    }
    return job;
}

// Adds one number per line, so earlier ones stay on the list. The file is made readable to others
// because the backend does not run as its owner.
void CupsServer::failNumber(const QString &number)
{
    QFile list(m_dir.path() + QStringLiteral("/out/fallire"));
    if (list.open(QIODevice::Append))
        list.write(number.toUtf8() + '\n');
    list.setPermissions(list.permissions() | QFileDevice::ReadOther);
}

// The queue stops printing but still accepts jobs, which then wait in it.
bool CupsServer::stopQueue(const QString &name)
{
    return run(QStringLiteral("cupsdisable"), { name });
}

QString CupsServer::printedFile(const QString &queue) const
{
    return m_dir.path() + QStringLiteral("/out/") + queue + QStringLiteral(".prn");
}

QString CupsServer::controlFile(int jobId) const
{
    // Ids are padded to five digits, as the scheduler names its spool files: job 7 has the control
    // file c00007 and the first document d00007-001.
    return m_dir.path() + QStringLiteral("/spool/c%1").arg(jobId, 5, 10, QLatin1Char('0'));
}

QString CupsServer::documentFile(int jobId) const
{
    return m_dir.path() + QStringLiteral("/spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'));
}

// Takes the output as complete when two looks 500 ms apart find the same size above zero. Sizes 0,
// 4096, 9000, 9000 succeed at the fourth look. A missing file counts as size 0, so it is waited
// for until the timeout.
bool CupsServer::waitForPrinted(const QString &queue, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    qint64 seen = -1;
    while (!deadline.hasExpired()) {
        const qint64 size = QFileInfo(printedFile(queue)).size();
        if (size > 0 && size == seen)
            return true;
        seen = size;
        QThread::msleep(500);
    }
    return false;
}

void CupsServer::freeze()
{
    // The state is checked first because processId() is 0 when nothing runs, and kill() with 0
    // would signal the test's whole process group.
    if (m_cupsd.state() == QProcess::Running)
        ::kill(pid_t(m_cupsd.processId()), SIGSTOP);
}

void CupsServer::thaw()
{
    if (m_cupsd.state() == QProcess::Running)
        ::kill(pid_t(m_cupsd.processId()), SIGCONT);
}

void CupsServer::stop()
{
    if (m_cupsd.state() == QProcess::NotRunning)
        return;
    // A frozen process does not act on SIGTERM until it continues, so without this the wait below
    // would run its full 15 seconds and end in a kill, with no state written.
    thaw();
    m_cupsd.terminate();
    if (!m_cupsd.waitForFinished(15000)) {
        m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }
}

int CupsServer::pageCount(const QString &pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), { pdfPath });
    if (!process.waitForFinished(30000))
        return -1;
    // MultilineOption lets ^ and $ match at each line, as "Pages:" is one line among many: "Pages:
    // 3" gives 3. Output without such a line, as for an unreadable file, gives -1.
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
              .match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
