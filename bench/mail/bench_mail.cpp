// Letters by e-mail against a local SMTP server (aiosmtpd, STARTTLS, AUTH):
//
//   bench_mail [--letters 1000] [--kills 20] [--kill-letters 300]
//
//   - N letters with a 40 KB PDF each handed over one after another on one
//     connection, with the journal: time per letter and peak memory of
//     this process (the sending side of plicora-merge --send-mail);
//   - K kill -9 at random moments of an M-letter run, each followed by the
//     same run again, then a last run to the end: every client must have
//     received its letter exactly once, except letters reported "da
//     verificare" (at most once).

#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/MailDelivery.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/SmtpTransport.h"
#include "tests/support/mail/MailTestServers.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int letters = argument(app.arguments(), "--letters", 1000);
    const int kills = argument(app.arguments(), "--kills", 20);
    const int killLetters = argument(app.arguments(), "--kill-letters", 300);

    // Declared before the servers and children, so it is destroyed after them and their files keep
    // their directory while they run.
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

    {
        SmtpTestServer smtp;
        if (!smtp.start(work.filePath(QStringLiteral("speed")), options, error)) {
            out << error << Qt::endl;
            return 1;
        }
        const std::unique_ptr<DeliveryJournal> journal
            = DeliveryJournal::open(work.filePath(QStringLiteral("speed.sqlite")), &error);
        SmtpTransport transport({ smtp.url(), user, password, certificate.certificate });
        SystemClock clock;
        MailDelivery::Setup setup;
        setup.prototypePath = QStringLiteral("Avviso.odt");
        setup.fromAddress = QStringLiteral("ufficio@officina.it");
        setup.runKey = QStringLiteral("bench");
        MailDelivery delivery(setup, &transport, nullptr, journal.get(), clock, [](auto) {});
        QByteArray pdf("%PDF-1.6\n");
        // Only the first 9 bytes look like a PDF; random bytes fill it up to 40960. It is made
        // before the timer starts and shared by all letters.
        while (pdf.size() < 40 * 1024)
            pdf.append(char(QRandomGenerator::global()->bounded(256)));
        QElapsedTimer timer;
        timer.start();
        int sent = 0;
        for (int i = 1; i <= letters; ++i) {
            ClientRecordData client;
            client.ID = QString::number(i);
            client.RagioneSociale = QStringLiteral("Cliente %1").arg(i);
            client.EMail = QStringLiteral("c%1@example.it").arg(i);
            sent += delivery.deliver(client, {}, pdf).state == DeliveryState::sent;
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
    // Set after the timed part, so that the delay does not enter its figures.
    options.delaySeconds = 0.01;
    if (!smtp.start(work.filePath(QStringLiteral("kills")), options, error)) {
        out << error << Qt::endl;
        return 1;
    }
    // Each child gets this same journal, so a run finds what the killed ones before it recorded.
    const QString journal = work.filePath(QStringLiteral("kills.sqlite"));
    const auto start = [&](QProcess &child) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
        // Without this variable the child is not handed the address of the user's desktop session
        // bus.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(MAIL_DELIVERY_CHILD),
            { journal, smtp.url(), user, certificate.certificate, QString::number(killLetters) });
        child.waitForStarted();
    };
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        start(child);
        // The upper bound is exclusive, so the kill falls 200 to 1499 ms after the child has
        // started.
        QThread::msleep(QRandomGenerator::global()->bounded(200, 1500));
        child.kill();
        // The killed child must be gone before the next one opens the same journal.
        child.waitForFinished();
    }
    QProcess last;
    start(last);
    last.waitForFinished(600000);
    QMap<QString, int> arrivals;
    // Counts by first recipient, over the killed runs as well as the last, so a letter sent again
    // after a kill shows up as 2.
    for (const SmtpTestServer::Received &message : smtp.received())
        ++arrivals[message.recipients.value(0)];
    int once = 0;
    int uncertain = 0;
    int wrong = 0;
    const QStringList lines
        = QString::fromUtf8(last.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        // Takes everything after the first space, so a state of several words stays whole: "12 da
        // verificare" gives key 12 and state "da verificare".
        const QString state = line.section(QLatin1Char(' '), 1);
        const int received = arrivals.value(QStringLiteral("c%1@example.it").arg(key));
        // An uncertain letter may have arrived once or not at all, and only a second arrival is
        // wrong. Any other letter must be both reported as sent and received once: sent with 0
        // arrivals is wrong, and so is another state with 1.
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
    // The number of lines is checked too, because a letter the last run never reported would not
    // be counted as wrong: 299 lines for 300 letters fail.
    return wrong == 0 && lines.size() == killLetters ? 0 : 1;
}
