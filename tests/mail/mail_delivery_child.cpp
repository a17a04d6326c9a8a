// Mails COUNT one-page letters to c<N>@example.it through MailDelivery, as
// plicora-merge --send-mail does, journaling in JOURNAL; the test kills it
// halfway and runs it again. The password comes as the batch's does.
// Prints "<letter key> <state>" for each letter.
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/MailDelivery.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/PasswordSource.h"
#include "platform/mail/SmtpTransport.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

int main(int argc, char *argv[])
{
    SystemPasswordSource passwords(EnvironmentSecrets::takeFromEnvironment());
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6)
        return 2;
    const QString journalPath = arguments.at(1);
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
    SmtpTransport transport(server);
    SystemClock clock;
    MailDelivery::Setup setup;
    setup.prototypePath = QStringLiteral("Avviso.odt");
    setup.fromAddress = QStringLiteral("ufficio@officina.it");
    setup.runKey = DeliveryKeys::runKey("prototipo", {}, { QString::number(count) }, { server.url });
    setup.firstRetryWait = std::chrono::milliseconds(10);
    MailDelivery delivery(setup, &transport, nullptr, journal.get(), clock,
        [](std::chrono::milliseconds wait) { QThread::msleep(wait.count()); });
    for (int i = 1; i <= count; ++i) {
        ClientRecordData client;
        client.ID = QString::number(i);
        client.RagioneSociale = QStringLiteral("Cliente %1").arg(i);
        client.EMail = QStringLiteral("c%1@example.it").arg(i);
        const DeliveryEntry entry = delivery.deliver(client, {}, "%PDF-1.4 lettera " + QByteArray::number(i));
        out << entry.letterKey << ' ' << entry.state << Qt::endl;
    }
    return delivery.stopped() ? 1 : 0;
}
