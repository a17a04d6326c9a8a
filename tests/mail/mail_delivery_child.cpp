// Mails COUNT one-page letters to c<N>@example.it through a Delivery, as
// plicora-merge --send-mail does, journaling in JOURNAL; the test kills it
// halfway and runs it again. The password comes as the batch's does.
// Prints "<letter key> <state>" for each letter.
#include "merge/delivery/Delivery.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/mail/MailChannel.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/PasswordSource.h"
#include "platform/mail/SmtpTransport.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

// Delivers the letters one after another and prints each state with a flush, so the lines of
// finished letters survive a kill. Exits with 2 on a wrong number of arguments, with 1 if the
// password or journal cannot be had or the delivery stopped, otherwise with 0.
int main(int argc, char *argv[])
{
    SystemPasswordSource passwords(EnvironmentSecrets::takeFromEnvironment());
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Six with the program's own name: journal, server URL, user, certificate, count.
    if (arguments.size() != 6)
        return 2;
    const QString journalPath = arguments.at(1);
    // The password stays empty until the source has found it for this URL and user; it must be
    // filled in before the transport is built from `server`.
    MailServer server { arguments.at(2), arguments.at(3), {}, arguments.at(4) };
    const int count = arguments.at(5).toInt();
    QTextStream out(stdout);

    QString error;
    const std::optional<QString> password = passwords.password(server.url, server.user, &error);
    if (!password) {
        out << "password: " << error << Qt::endl;
        return 1;
    }
    server.password = *password;
    const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(journalPath, &error);
    if (!journal) {
        out << error << Qt::endl;
        return 1;
    }
    SystemClock clock;
    MailChannel channel({ QStringLiteral("Avviso.odt"), {}, {}, QStringLiteral("ufficio@officina.it"), {} },
        std::make_unique<SmtpTransport>(server), nullptr, clock);
    Delivery::Setup setup;
    // Made from the count alone, so a rerun has the same key only with the same COUNT: 20 gives
    // "prototipo-20" both times.
    setup.runKey = QStringLiteral("prototipo-%1").arg(count);
    setup.firstRetryWait = std::chrono::milliseconds(10);
    Delivery delivery(setup, channel, journal.get(), clock,
        [](std::chrono::milliseconds wait) { QThread::msleep(wait.count()); });
    for (int i = 1; i <= count; ++i) {
        Recipient letter;
        letter.clientId = ClientId(QString::number(i));
        letter.client.ID = QString::number(i);
        letter.client.RagioneSociale = QStringLiteral("Cliente %1").arg(i);
        letter.client.EMail = QStringLiteral("c%1@example.it").arg(i);
        // The number in the content makes each letter's bytes differ.
        const DeliveryEntry entry = delivery.deliver(letter, "%PDF-1.4 lettera " + QByteArray::number(i));
        out << entry.letterKey << ' ' << entry.state << Qt::endl;
    }
    return delivery.stopped() ? 1 : 0;
}
