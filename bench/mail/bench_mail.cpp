// Letters by e-mail against a local SMTP server (aiosmtpd, STARTTLS, AUTH):
//
//   bench_mail [--letters 1000] [--kills 20] [--kill-letters 300] [--merge-letters 1000] [--jobs N]
//              [--one-process-server]
//
//   - plicora-merge --send-mail of N letters of a synthetic archive (every
//     client with an address) next to --split of the same letters to PDF,
//     with the real LibreOffice (--jobs offices, default: as the command
//     chooses): time of each, their ratio, and the peak memory of all the
//     command's processes (the offices included); the server serves each
//     connection in a process of its own, unless --one-process-server;
//   - N letters with a 40 KB PDF each handed over one after another on one
//     connection, with the journal: time per letter and peak memory of
//     this process (the sending side of plicora-merge --send-mail);
//   - K kill -9 at random moments of an M-letter run, each followed by the
//     same run again, then a last run to the end: every client must have
//     received its letter exactly once, except letters reported "da
//     verificare" (at most once).

#include "bench/support/ProcessMemory.h"
#include "merge/delivery/Delivery.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/mail/MailChannel.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/SmtpTransport.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/odf/OdfFixture.h"
#include "tools/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

// Times letters sent over one SmtpTransport, then checks that killing the sender neither loses nor
// repeats a letter. The first part runs in this process with its own server and journal. The
// second starts a child program again and again on one journal, against one server that stays up
// and so counts what arrived over all runs. The verdict compares those arrivals with the states
// printed by the last, undisturbed child, and becomes the exit status.
QTextStream out(stdout);
const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("banco-di-prova");

// Takes the highest resident memory of this process so far from the Linux status file, so the
// figure never falls. The name is cut off after its 6 characters; a file that cannot be read gives
// "?".
QByteArray peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed();
    }
    return "?";
}

// Returns the fallback if the option is absent or has nothing after it. Text that is not a number
// becomes 0, not the fallback.
int argument(const QStringList &arguments, const char *name, int fallback)
{
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

// plicora-merge --send-mail against --split of the same `letters`.
bool mailAgainstSplit(const QString &folder, SmtpTestServer::Options options, int letters, int jobs)
{
    QList<jet::Table> tables = jet::syntheticArchive(letters, 0);
    jet::Table &clients = tables.first();
    qsizetype mailColumn = -1;
    for (qsizetype i = 0; i < clients.columns.size(); ++i) {
        if (clients.columns.at(i).name.compare(QLatin1String("email"), Qt::CaseInsensitive) == 0)
            mailColumn = i;
    }
    for (qsizetype row = 0; row < clients.rows.size(); ++row)
        clients.rows[row][mailColumn] = QStringLiteral("cliente%1@posta.example").arg(row + 1);
    QDir().mkpath(folder);
    const QString archive = QDir(folder).filePath(QStringLiteral("off.mdb"));
    jet::writeDatabase(archive, tables);
    const QString prototype = QDir(folder).filePath(QStringLiteral("Avviso.odt"));
    OdfFixture::letter(OdfFixture::clientFieldParagraphs()).write(prototype);

    QString error;
    SmtpTestServer smtp;
    if (!smtp.start(QDir(folder).filePath(QStringLiteral("smtp")), options, error)) {
        out << error << Qt::endl;
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(folder).filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(folder).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // A copy of the command of its own: its journal and Log.txt go beside it.
    const QString command = QDir(folder).filePath(QStringLiteral("plicora-merge"));
    QFile::copy(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), command);
    QFile::setPermissions(command, QFile::permissions(command) | QFileDevice::ExeOwner);
    environment.insert(
        QStringLiteral("PLICORA_JET_SNAPSHOT"), QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-jet-snapshot"));
    QStringList common { "--archive", archive, "--prototype", prototype, "--all", "--quiet" };
    if (jobs > 0)
        common << QStringLiteral("--jobs") << QString::number(jobs);
    const auto measure = [&](const QStringList &arguments) {
        const ProcessMemory::Measured run = ProcessMemory::run(command, common + arguments, environment);
        if (run.exitCode != 0)
            out << "plicora-merge " << arguments.join(QLatin1Char(' ')) << " ended " << run.exitCode
                << Qt::endl;
        return run;
    };
    // Warms the disk cache and the offices' profiles.
    measure({ "--split", QDir(folder).filePath(QStringLiteral("caldo")) });
    const ProcessMemory::Measured split
        = measure({ "--split", QDir(folder).filePath(QStringLiteral("pdf")) });
    const ProcessMemory::Measured mail = measure({ "--send-mail", "--smtp", smtp.url(), "--smtp-user", user,
        "--smtp-ca", options.certificate.certificate, "--from", "ufficio@officina.it", "--rate", "0" });
    const auto line = [](const QString &what, const ProcessMemory::Measured &run) {
        return QStringLiteral("%1: %2 s, processor %3 s, peak memory of all processes %4 MiB")
            .arg(what)
            .arg(run.seconds, 0, 'f', 1)
            .arg(run.cpuSeconds, 0, 'f', 1)
            .arg(double(run.peakKiB) / 1024, 0, 'f', 0);
    };
    out << line(QStringLiteral("%1 letters --split to PDF").arg(letters), split) << Qt::endl;
    out << line(
        QStringLiteral("%1 letters --send-mail (%2 received)").arg(letters).arg(smtp.received().size()), mail)
        << Qt::endl;
    out << QStringLiteral("mail / split time: %1").arg(mail.seconds / split.seconds, 0, 'f', 2) << Qt::endl;
    const qsizetype received = smtp.received().size();
    // The server's own share of the machine, its connections' processes included.
    const double serverBefore = ProcessMemory::childrenCpuSeconds();
    smtp.stop();
    out << QStringLiteral("the test server's processor time: %1 s")
               .arg(ProcessMemory::childrenCpuSeconds() - serverBefore, 0, 'f', 1)
        << Qt::endl;
    return split.exitCode == 0 && mail.exitCode == 0 && received == letters;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int letters = argument(app.arguments(), "--letters", 1000);
    const int kills = argument(app.arguments(), "--kills", 20);
    const int killLetters = argument(app.arguments(), "--kill-letters", 300);
    const int mergeLetters = argument(app.arguments(), "--merge-letters", 1000);

    QTemporaryDir work;
    QString error;
    TestCertificate certificate;
    if (!TestCertificate::make(work.path(), certificate, error)) {
        out << error << Qt::endl;
        return 1;
    }
    SmtpTestServer::Options options;
    options.certificate = certificate;
    options.user = user;
    options.password = password;
    // A process a connection, as a real server: one Python process takes
    // about a millisecond of processor a message and would be what is
    // measured.
    SmtpTestServer::Options mergeOptions = options;
    mergeOptions.processPerConnection = !app.arguments().contains(QLatin1String("--one-process-server"));
    const bool merged = mergeLetters <= 0
        || mailAgainstSplit(work.filePath(QStringLiteral("merge")), mergeOptions, mergeLetters,
            argument(app.arguments(), "--jobs", 0));

    {
        SmtpTestServer smtp;
        if (!smtp.start(work.filePath(QStringLiteral("speed")), options, error)) {
            out << error << Qt::endl;
            return 1;
        }
        const std::unique_ptr<DeliveryJournal> journal
            = DeliveryJournal::open(work.filePath(QStringLiteral("speed.sqlite")), &error);
        SystemClock clock;
        MailChannel channel(
            { QStringLiteral("Avviso.odt"), {}, {}, QStringLiteral("ufficio@officina.it"), {} },
            std::make_unique<SmtpTransport>(
                MailServer { smtp.url(), user, password, certificate.certificate }),
            nullptr, clock);
        Delivery::Setup setup;
        setup.runKey = QStringLiteral("bench");
        Delivery delivery(setup, channel, journal.get(), clock, [](auto) {});
        QByteArray pdf("%PDF-1.6\n");
        while (pdf.size() < 40 * 1024)
            pdf.append(char(QRandomGenerator::global()->bounded(256)));
        QElapsedTimer timer;
        timer.start();
        int sent = 0;
        for (int i = 1; i <= letters; ++i) {
            Recipient letter;
            letter.clientId = ClientId(QString::number(i));
            letter.client.ID = QString::number(i);
            letter.client.RagioneSociale = QStringLiteral("Cliente %1").arg(i);
            letter.client.EMail = QStringLiteral("c%1@example.it").arg(i);
            sent += delivery.deliver(letter, pdf).state == DeliveryState::sent;
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        out << QStringLiteral(
            "%1 letters (40 KB PDF) sent: %2 in %3 s, %4 ms a letter; peak memory of the sender %5")
                   .arg(letters)
                   .arg(sent)
                   .arg(elapsed, 0, 'f', 2)
                   .arg(elapsed * 1000 / letters, 0, 'f', 1)
                   .arg(QString::fromLatin1(peakMemory()))
            << Qt::endl;
    }

    SmtpTestServer smtp;
    options.delaySeconds = 0.01;
    if (!smtp.start(work.filePath(QStringLiteral("kills")), options, error)) {
        out << error << Qt::endl;
        return 1;
    }
    const QString journal = work.filePath(QStringLiteral("kills.sqlite"));
    const auto start = [&](QProcess &child) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(MAIL_DELIVERY_CHILD),
            { journal, smtp.url(), user, certificate.certificate, QString::number(killLetters) });
        child.waitForStarted();
    };
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        start(child);
        QThread::msleep(QRandomGenerator::global()->bounded(200, 1500));
        child.kill();
        child.waitForFinished();
    }
    QProcess last;
    start(last);
    last.waitForFinished(600000);
    QMap<QString, int> arrivals;
    for (const SmtpTestServer::Received &message : smtp.received())
        ++arrivals[message.recipients.value(0)];
    int once = 0;
    int uncertain = 0;
    int wrong = 0;
    const QStringList lines
        = QString::fromUtf8(last.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        const QString state = line.section(QLatin1Char(' '), 1);
        const int received = arrivals.value(QStringLiteral("c%1@example.it").arg(key));
        if (state == DeliveryState::uncertain) {
            ++uncertain;
            wrong += received > 1;
        } else {
            once += state == DeliveryState::sent && received == 1;
            wrong += state != DeliveryState::sent || received != 1;
        }
    }
    out << QStringLiteral("%1 kill -9 in a %2-letter run, then the run to its end: %3 letters reported, "
                          "%4 received exactly once, %5 \"da verificare\", %6 wrong (sent twice or lost)")
               .arg(kills)
               .arg(killLetters)
               .arg(lines.size())
               .arg(once)
               .arg(uncertain)
               .arg(wrong)
        << Qt::endl;
    return merged && wrong == 0 && lines.size() == killLetters ? 0 : 1;
}
