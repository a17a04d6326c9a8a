#include "tests/support/mail/MailTestServers.h"

#include "tests/support/LoopbackPort.h"
#include "tests/support/ServerProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Upper limit in milliseconds for each wait on a program's start, and for openssl's whole run.
constexpr int startMs = 60000;
const QString python = QStringLiteral("/usr/bin/python3");

// Returns an error message, empty on success, so callers can assign it to `error` and test that in
// the same `if`. A short write counts as a failure.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}

} // namespace

bool TestCertificate::make(const QString &folder, TestCertificate &made, QString &error)
{
    made.certificate = folder + QStringLiteral("/cert.pem");
    made.key = folder + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), made.key,
            QStringLiteral("-out"), made.certificate, QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost") });
    // waitForFinished() is also false when openssl could not be started at all; the message then
    // has no error output to quote.
    if (!openssl.waitForFinished(startMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl: %1").arg(QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

SmtpTestServer::~SmtpTestServer()
{
    stop();
}

// Turns the options into command line arguments, starts the script and returns once it has
// announced its port. Options left empty or at zero add no argument, which leaves the script to
// its own defaults.
bool SmtpTestServer::start(const QString &folder, const Options &options, QString &error)
{
    m_folder = folder;
    m_security = options.security;
    // received() and dropped() read from this folder. Nothing empties it, so a second start in the
    // same folder still shows the earlier messages.
    QDir().mkpath(folder + QStringLiteral("/received"));
    QStringList arguments { QStringLiteral(PLICORA_SOURCE_DIR "/tests/support/mail/smtp_server.py"),
        QStringLiteral("--folder"), folder + QStringLiteral("/received") };
    if (options.security == Security::Tls)
        arguments << QStringLiteral("--tls") << options.certificate.certificate << options.certificate.key;
    if (options.security == Security::StartTls)
        arguments << QStringLiteral("--starttls") << options.certificate.certificate
                  << options.certificate.key;
    if (!options.user.isEmpty())
        arguments << QStringLiteral("--user") << options.user;
    // The scripted replies go through a JSON file, an object with one array of strings for each
    // key, because a list for each key does not fit a single argument.
    if (!options.replies.isEmpty()) {
        QJsonObject script;
        for (auto it = options.replies.cbegin(); it != options.replies.cend(); ++it)
            script.insert(it.key(), QJsonArray::fromStringList(it.value()));
        const QString path = folder + QStringLiteral("/script.json");
        if (error = writeFile(path, QJsonDocument(script).toJson()); !error.isEmpty())
            return false;
        arguments << QStringLiteral("--script") << path;
    }
    if (options.delaySeconds > 0)
        arguments << QStringLiteral("--delay") << QString::number(options.delaySeconds);
    if (options.processPerConnection)
        arguments << QStringLiteral("--fork");
    if (options.hangUpAfterData > 0)
        arguments << QStringLiteral("--hang-up-after-data") << QString::number(options.hangUpAfterData);
    // mailReplyAfter is passed only together with a reply; set alone it has no effect.
    if (!options.mailReply.isEmpty())
        arguments << QStringLiteral("--mail-reply") << options.mailReply
                  << QStringLiteral("--mail-reply-after") << QString::number(options.mailReplyAfter);
    if (!options.dataReply.isEmpty())
        arguments << QStringLiteral("--data-reply") << options.dataReply;
    if (!options.greeting.isEmpty())
        arguments << QStringLiteral("--greeting") << options.greeting;
    if (options.sizeLimit > 0)
        arguments << QStringLiteral("--size") << QString::number(options.sizeLimit);
    if (!options.oauthTokens.isEmpty())
        arguments << QStringLiteral("--oauth") << options.oauthTokens;
    // Full boxes and unknown users are passed on only in provider mode; without providerMaildir
    // both lists are ignored.
    if (!options.providerMaildir.isEmpty()) {
        arguments << QStringLiteral("--pec-provider") << options.providerMaildir;
        for (const QString &full : options.fullBoxes)
            arguments << QStringLiteral("--full-box") << full;
        for (const QString &unknown : options.unknownUsers)
            arguments << QStringLiteral("--unknown-user") << unknown;
    }

    m_process = std::make_unique<QProcess>();

    // Has to precede start(), since the modifier runs in the child while it is being started.
    ServerProcess::endWithTheTest(*m_process);
    // The password reaches the server through its environment, never its command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SMTP_TEST_PASSWORD"), options.password);
    m_process->setProcessEnvironment(environment);
    // Standard output must hold nothing but the READY line for the test below to match, so error
    // output stays in its own channel and is quoted if the start fails.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(python, arguments);
    const QDeadlineTimer deadline(startMs);
    QByteArray output;
    // Output can arrive in pieces, so it is gathered until a whole line is there. The loop also
    // ends at the deadline or when the script exits, and waits in slices of 200 ms so that both
    // are noticed soon.
    while (!output.contains('\n') && !deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        m_process->waitForReadyRead(200);
        output += m_process->readAllStandardOutput();
    }
    if (!output.startsWith("READY ")) {
        error = QStringLiteral("SMTP server did not start: %1")
                    .arg(QString::fromLocal8Bit(m_process->readAllStandardError()));
        stop();
        return false;
    }
    // Skips the six characters of the prefix: "READY 2525\n" leaves "2525\n", which trimmed gives
    // port 2525.
    m_port = output.mid(6).trimmed().toInt();
    return true;
}

void SmtpTestServer::stop()
{
    // Makes a second stop(), or one without a start, harmless; the destructor and the failed start
    // rely on it.
    if (!m_process)
        return;
    m_process->closeWriteChannel(); // the server ends when its input closes
    // A script that has not ended after ten seconds is killed. The second wait reaps it, so the
    // QProcess is not destroyed while its program still runs.
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

// Only implicit TLS has the smtps scheme. A STARTTLS server is reached as smtp, because its
// connection begins in plain text and is upgraded later.
QString SmtpTestServer::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_security == Security::Tls ? QStringLiteral("smtps") : QStringLiteral("smtp"))
        .arg(m_port);
}

// Reads each message with its envelope recipients, in file name order. The two files share a base
// name: for "0001.eml", dropping four characters and adding ".rcpt" gives "0001.rcpt". A message
// is left out when either file cannot be opened, for instance while the recipients are not there
// yet.
QList<SmtpTestServer::Received> SmtpTestServer::received() const
{
    QList<Received> result;
    const QDir folder(m_folder + QStringLiteral("/received"));
    for (const QString &name : folder.entryList({ QStringLiteral("*.eml") }, QDir::Files, QDir::Name)) {
        QFile message(folder.filePath(name));
        QFile recipients(folder.filePath(name.chopped(4) + QStringLiteral(".rcpt")));
        if (!message.open(QIODevice::ReadOnly) || !recipients.open(QIODevice::ReadOnly))
            continue;
        result.append({ QString::fromUtf8(recipients.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            message.readAll() });
    }
    return result;
}

// One entry for each non-empty line of the file; a missing file gives an empty list, the same as
// nothing dropped.
QStringList SmtpTestServer::dropped() const
{
    QFile file(m_folder + QStringLiteral("/received/dropped"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {

// Waits for "READY <port>" from a server script; 0 when it did not come.
int readyPort(QProcess &process)
{
    const QDeadlineTimer deadline(startMs);
    QByteArray output;
    while (!output.contains('\n') && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
    }
    // A line that does not begin with READY, or has no number after it, also gives 0, so callers
    // need to test only that.
    return output.startsWith("READY ") ? output.mid(6).trimmed().toInt() : 0;
}

} // namespace

OAuthTestServer::~OAuthTestServer()
{
    stop();
}

// Works like the SMTP start: arguments first, then the process, then the wait for its port. The
// folder is created if needed and kept as an absolute path, so the files read later do not depend
// on the current directory.
bool OAuthTestServer::start(const QString &folder, const Options &options, QString &error)
{
    m_folder = QDir(folder).absolutePath();
    QDir().mkpath(m_folder);
    QStringList arguments { QStringLiteral(PLICORA_SOURCE_DIR "/tests/support/mail/oauth_server.py"),
        QStringLiteral("--folder"), m_folder, QStringLiteral("--client-id"), options.clientId,
        QStringLiteral("--user"), options.user };
    if (options.deny)
        arguments << QStringLiteral("--deny");
    if (options.wrongState)
        arguments << QStringLiteral("--wrong-state");
    if (options.expiredFirst)
        arguments << QStringLiteral("--expired-first");
    m_process = std::make_unique<QProcess>();
    ServerProcess::endWithTheTest(*m_process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Handed over in the environment, which keeps the token out of the process list.
    if (!options.knownRefreshToken.isEmpty())
        environment.insert(QStringLiteral("OAUTH_TEST_REFRESH_TOKEN"), options.knownRefreshToken);
    m_process->setProcessEnvironment(environment);
    m_process->start(python, arguments);
    m_port = readyPort(*m_process);
    if (m_port == 0) {
        error = QStringLiteral("OAuth2 server did not start: %1")
                    .arg(QString::fromLocal8Bit(m_process->readAllStandardError()));
        stop();
        return false;
    }
    return true;
}

void OAuthTestServer::stop()
{
    if (!m_process)
        return;
    // As with the SMTP script, the closed input is the signal to end, and kill() is the last
    // resort.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

QString OAuthTestServer::authorizeUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/authorize").arg(m_port);
}

QString OAuthTestServer::tokenUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/token").arg(m_port);
}

QString OAuthTestServer::tokensFile() const
{
    return m_folder + QStringLiteral("/tokens.json");
}

// Meant for ImapTestServer::start(), which puts such an address into dovecot's configuration so
// that it can check the tokens issued here.
QString OAuthTestServer::introspectionUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/introspect").arg(m_port);
}

// The requests in the order the script wrote them, one for each non-empty line; empty when the
// file cannot be read.
QStringList OAuthTestServer::tokenRequests() const
{
    QFile file(m_folder + QStringLiteral("/requests"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Adds the token as a line of its own to a file in the server's folder. Appending keeps earlier
// revocations, and the running process need not be restarted or signalled.
void OAuthTestServer::revoke(const QString &refreshToken)
{
    QFile file(m_folder + QStringLiteral("/revoked"));
    if (file.open(QIODevice::Append))
        file.write(refreshToken.toUtf8() + '\n');
}

ImapTestServer::~ImapTestServer()
{
    stop();
}

// Writes a complete dovecot setup below `folder`, starts it in the foreground and returns when its
// port accepts a connection. Without an introspection URL the user signs in with the password;
// with one, only the two OAuth mechanisms are offered and the password is not consulted.
bool ImapTestServer::start(const QString &folder, const QString &user, const QString &password,
    QString &error, const QString &introspectionUrl)
{
    m_folder = QDir(folder).absolutePath();
    m_user = user;
    // Dovecot does not report a port as the scripts do, so one is picked beforehand and written
    // into the configuration.
    m_port = freeLoopbackPort();
    for (const char *sub : { "run", "state", "home" })
        QDir().mkpath(m_folder + QLatin1Char('/') + QLatin1String(sub));
    // As root dovecot hands mail to an unprivileged user; otherwise it runs
    // wholly as the current user.
    const bool root = ::geteuid() == 0;
    // As root, mail belongs to the ids 65534, used here for nobody; the same number returns in
    // maildir() and put() and has to stay equal there.
    const uint uid = root ? 65534 : ::geteuid();
    const uint gid = root ? 65534 : ::getegid();
    // Dovecot's own processes run as other users: they must reach the folder.
    if (root) {
        // Climbs from the folder towards the root and lets others pass through. For /tmp/a/b it
        // looks at b, a and tmp, but not at the root itself. Folders of other owners, and those
        // already passable, are left as they are.
        for (QDir dir(m_folder); !dir.isRoot(); dir.cdUp()) {
            QFile entry(dir.absolutePath());
            if (QFileInfo(entry).ownerId() == ::geteuid() && !(entry.permissions() & QFile::ExeOther))
                entry.setPermissions(entry.permissions() | QFile::ExeOther);
        }
    }
    // Sessions run as nobody and create the user's mail folders below home, which root has just
    // made for itself.
    if (root && ::chown(QFile::encodeName(m_folder + QStringLiteral("/home")).constData(), uid, gid) != 0) {
        error = QStringLiteral("cannot hand the mail folder to nobody");
        return false;
    }
    // One passwd-file entry; {PLAIN} marks the password as stored unhashed. For user anna with
    // password x the line is "anna:{PLAIN}x".
    QString users = QStringLiteral("%1:{PLAIN}%2\n").arg(user, password);
    if (error = writeFile(m_folder + QStringLiteral("/users"), users.toUtf8()); !error.isEmpty())
        return false;
    // %1 is the folder, %2 the port, %3 and %4 the user and group ids. %u has no digit, so arg()
    // leaves it for dovecot, which puts in the user name: mail lands in home/<user>/Maildir, the
    // path that messages() and maildir() build too. Port 0 switches the imaps listener off.
    QString config = QStringLiteral(R"(base_dir = %1/run
state_dir = %1/state
log_path = %1/log
instance_name = plicora-test-%2
protocols = imap
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
mail_location = maildir:~/Maildir
mail_save_crlf = yes
userdb {
  driver = static
  args = uid=%3 gid=%4 home=%1/home/%u
}
namespace inbox {
  inbox = yes
  mailbox Sent {
    auto = create
    special_use = \Sent
  }
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = %2
  }
  inet_listener imaps {
    port = 0
  }
}
service stats {
  unix_listener stats-reader {
    mode = 0666
  }
  unix_listener stats-writer {
    mode = 0666
  }
}
)")
                         .arg(m_folder)
                         .arg(m_port)
                         .arg(uid)
                         .arg(gid);
    // Exactly one passdb is configured, and the mechanisms offered must suit it: a password file
    // can check plain sign-ins, the oauth2 driver only tokens.
    if (introspectionUrl.isEmpty()) {
        config += QStringLiteral("auth_mechanisms = plain\npassdb {\n  driver = passwd-file\n"
                                 "  args = scheme=PLAIN %1/users\n}\n")
                      .arg(m_folder);
    } else {
        // Dovecot asks the authorization server about each token (RFC 7662).
        const QString oauth = QStringLiteral("introspection_mode = post\nintrospection_url = %1\n"
                                             "username_attribute = username\nactive_attribute = active\n"
                                             "active_value = true\n")
                                  .arg(introspectionUrl);
        if (error = writeFile(m_folder + QStringLiteral("/oauth2.conf.ext"), oauth.toUtf8());
            !error.isEmpty())
            return false;
        config += QStringLiteral("auth_mechanisms = xoauth2 oauthbearer\npassdb {\n  driver = oauth2\n"
                                 "  mechanisms = xoauth2 oauthbearer\n  args = %1/oauth2.conf.ext\n}\n")
                      .arg(m_folder);
    }
    // Without root, dovecot cannot change to its usual service accounts, so both are set to the
    // account the test runs under.
    if (!root) {
        const QString self = qEnvironmentVariable("USER", QStringLiteral("nobody"));
        config += QStringLiteral("default_internal_user = %1\ndefault_login_user = %1\n").arg(self);
    }
    if (error = writeFile(m_folder + QStringLiteral("/dovecot.conf"), config.toUtf8()); !error.isEmpty())
        return false;

    m_process = std::make_unique<QProcess>();

    ServerProcess::endWithTheTest(*m_process);
    // Both channels are merged so that a failed start can quote whatever dovecot printed, next to
    // its log file.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -F keeps dovecot in the foreground. Otherwise it would detach, and the process held here
    // would no longer be the master that stop() terminates and freezeSessions() takes as the
    // parent of the sessions.
    m_process->start(QStringLiteral("/usr/sbin/dovecot"),
        { QStringLiteral("-F"), QStringLiteral("-c"), m_folder + QStringLiteral("/dovecot.conf") });
    // Success means only that the program was launched; whether its configuration is accepted
    // shows in the loop below.
    if (!m_process->waitForStarted(startMs)) {
        error = QStringLiteral("dovecot did not start (is dovecot-imapd installed?)");
        m_process.reset();
        return false;
    }
    // Ready when the port takes connections.
    const QDeadlineTimer deadline(startMs);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        // A new socket for each attempt, because after a failed connect the state of the old one
        // is unspecified.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(m_port));
        const bool up = ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(probe);
        if (up)
            return true;
        QThread::msleep(100);
    }
    // A short wait that lets QProcess collect remaining output before it is put into the message.
    // The log must be read here as well, since dovecot writes its errors there.
    m_process->waitForFinished(100);
    QFile log(m_folder + QStringLiteral("/log"));
    log.open(QIODevice::ReadOnly);
    error = QStringLiteral("dovecot did not listen: %1 %2")
                .arg(QString::fromLocal8Bit(m_process->readAll()), QString::fromLocal8Bit(log.readAll()));
    stop();
    return false;
}

void ImapTestServer::stop()
{
    if (!m_process)
        return;
    // Dovecot is ended by SIGTERM, not by closing its input as the scripts are; the master then
    // shuts down its child processes.
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

QString ImapTestServer::url(const QString &mailbox) const
{
    return QStringLiteral("imap://127.0.0.1:%1/%2").arg(m_port).arg(mailbox);
}

// Reads the stored files directly, without an IMAP session, so no flag changes. A mailbox other
// than INBOX is a dot folder: Sent of user anna is home/anna/Maildir/.Sent. Unseen deliveries in
// new come before those in cur; within each folder the order is not defined.
QList<QByteArray> ImapTestServer::messages(const QString &mailbox) const
{
    QList<QByteArray> result;
    const QString base = QStringLiteral("%1/home/%2/Maildir/.%3").arg(m_folder, m_user, mailbox);
    for (const char *sub : { "/new", "/cur" }) {
        QDirIterator files(base + QLatin1String(sub), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                result.append(file.readAll());
        }
    }
    return result;
}

// Returns the mailbox's folder and creates what is missing of it, so mail can be put there before
// the first sign-in. INBOX, in any letter case, is the Maildir itself; other mailboxes are dot
// folders inside it.
QString ImapTestServer::maildir(const QString &mailbox) const
{
    const QString base = QStringLiteral("%1/home/%2/Maildir").arg(m_folder, m_user);
    const QString folder = mailbox.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0
        ? base
        : base + QStringLiteral("/.") + mailbox;
    for (const char *sub : { "/cur", "/new", "/tmp" }) {
        if (!QFileInfo::exists(folder + QLatin1String(sub))) {
            QDir().mkpath(folder + QLatin1String(sub));
            // Dovecot works as the mail user: it renames and lists there.
            if (::geteuid() == 0) {
                // mkpath as root leaves every new level owned by root, so each is handed over. For
                // Sent these are .Sent/cur, .Sent and Maildir, where the prefix test stops the
                // climb; the user's home above them follows separately.
                for (QString path = folder + QLatin1String(sub); path.startsWith(base);
                     path = QFileInfo(path).path())
                    ::chown(QFile::encodeName(path).constData(), 65534, 65534);
                ::chown(QFile::encodeName(QFileInfo(base).path()).constData(), 65534, 65534);
            }
        }
    }
    return folder;
}

// Delivers as the Maildir format asks: the file is written in tmp and then renamed into new. A
// rename within one file system is atomic, so dovecot does not see half a message.
bool ImapTestServer::put(const QString &mailbox, const QByteArray &message) const
{
    static int number = 0;
    const QString folder = maildir(mailbox);
    // Time, counter and process id together keep names apart, also for several messages in one
    // second. The third message of process 4242 is called "<seconds>.M00000003P4242.plicora-test".
    const QString name = QStringLiteral("%1.M%2P%3.plicora-test")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++number, 8, 10, QLatin1Char('0'))
                             .arg(QCoreApplication::applicationPid());
    QFile file(folder + QStringLiteral("/tmp/") + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size())
        return false;
    // Flushes the buffered bytes to the file before it appears in new.
    file.close();
    // Comes before the rename, so that the message already belongs to the mail user when a session
    // finds it.
    if (::geteuid() == 0)
        ::chown(QFile::encodeName(file.fileName()).constData(), 65534, 65534);
    return QFile::rename(file.fileName(), folder + QStringLiteral("/new/") + name);
}

// Counts messages that carry at least one of the two flags, which shows whether a client has
// altered the mailbox.
int ImapTestServer::seenOrDeleted(const QString &mailbox) const
{
    int flagged = 0;
    // Flags are part of file names in cur; messages still in new have none. The call to maildir()
    // creates the mailbox if it is missing, and the count is then 0.
    QDirIterator files(maildir(mailbox) + QStringLiteral("/cur"), QDir::Files);
    while (files.hasNext()) {
        // name:2,FLAGS; S is \Seen, T is \Deleted.
        const QString flags = files.next().section(QStringLiteral(":2,"), 1);
        // A name ending in ":2,ST" gives "ST" and counts once; a name without ":2," gives an empty
        // string and is not counted.
        if (flags.contains(QLatin1Char('S')) || flags.contains(QLatin1Char('T')))
            ++flagged;
    }
    return flagged;
}

// Stops or resumes the session processes while the master and the login service keep running. A
// stopped session leaves its connection open but answers nothing, as a hung server would. Only
// sessions that exist at the time of the call are affected.
void ImapTestServer::freezeSessions(bool frozen) const
{
    if (!m_process)
        return;
    // The session processes are the master's children called "imap".
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // /proc also has entries that are no processes, and a process may end between the listing
        // and the opening.
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name stands in parentheses and may itself contain some, so its end is the last one
        // in the line. From "812 (imap) S 790 ..." come the name "imap" and, two characters after
        // the closing one, the fields "S" and "790"; the second is the parent's process id.
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (name == "imap" && fields.size() > 1 && fields.at(1).toLongLong() == m_process->processId())
            ::kill(pid, frozen ? SIGSTOP : SIGCONT);
    }
}

// Takes the session bus address out of the environment of this process and of programs it starts
// afterwards, so it has to run before anything connects to the bus. Then it makes the certificate
// in `folder`, which must exist.
bool prepareMailTests(const QString &folder, TestCertificate &certificate, QString &error)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return TestCertificate::make(folder, certificate, error);
}

// Starts a server in a numbered subfolder of its own, smtp-1, smtp-2 and so on, which keeps the
// messages of several servers in one test program apart. `options` is a copy, so the caller's
// stays unchanged.
bool startSmtpIn(SmtpTestServer &server, const QString &folder, const TestCertificate &certificate,
    const QString &user, const QString &password, SmtpTestServer::Options options)
{
    static int number = 0;
    options.certificate = certificate;
    // User and password are replaced together, and only when the options name no user; a user set
    // there keeps its own password.
    if (options.user.isEmpty()) {
        options.user = user;
        options.password = password;
    }
    QString error;
    if (!server.start(QDir(folder).filePath(QStringLiteral("smtp-%1").arg(++number)), options, error)) {
        // The caller gets only a bool, so the reason for the failure goes into the test's output.
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}
