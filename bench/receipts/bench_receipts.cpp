// Receipts read back for 1,000 letters sent by PEC: 2,000 receipts in the
// sender's folder on a local dovecot (an acceptance and a delivery receipt
// each), a first check that reads, keeps and records them all, then a
// second check with nothing new.
#include "merge/delivery/DeliveryJournal.h"
#include "merge/receipts/ReceiptCheck.h"
#include "platform/mail/ImapFolder.h"
#include "tests/support/FakeServices.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/mail/PecReceipts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0, and the loop below then records no letter and puts no
    // receipt in the folder.
    const int letters = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const QString user = QStringLiteral("ufficio");
    const QString password = QStringLiteral("s3greta-di-prova");
    QTemporaryDir work;
    ImapTestServer imap;
    QString error;
    if (!imap.start(work.filePath(QStringLiteral("imap")), user, password, error)) {
        std::fprintf(stderr, "dovecot: %s\n", qPrintable(error));
        return 1;
    }
    // The journal lives in the temporary folder, as do the server's files. That folder is declared
    // before both, so it is destroyed after them.
    const QString journalPath = work.filePath(QStringLiteral("Invii.sqlite"));
    auto journal = DeliveryJournal::open(journalPath, &error);
    if (!journal) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (int i = 1; i <= letters; ++i) {
        // One letter for each client, so the same number serves as letter key and client id. The
        // message id is what the two receipts below repeat, tying them to this entry.
        DeliveryEntry entry;
        entry.letterKey = entry.clientId = QString::number(i);
        entry.clientName = QStringLiteral("Cliente %1").arg(i);
        entry.address = QStringLiteral("cliente%1@pec.cliente.test").arg(i);
        entry.messageId = QStringLiteral("lettera.%1@pec.officina.test").arg(i);
        entry.state = DeliveryState::sent;
        // Sending times are one second apart: letter 1 at 09:00:01, letter 1000 at 09:16:40.
        entry.time = QDateTime(QDate(2026, 3, 4), QTime(9, 0, 0)).addSecs(i);
        journal->record(QStringLiteral("invio"), entry, &error);
        // One object serves for both receipts, which therefore share the letter's message id and
        // the provider's id. The order matters: the acceptance is put in the folder before the
        // recipient is set, so only the delivery receipt names one.
        PecReceipts::Receipt receipt;
        receipt.messageId = entry.messageId;
        receipt.providerId = QStringLiteral("opec.%1@pec.provider.test").arg(i);
        receipt.type = QStringLiteral("accettazione");
        imap.put(QStringLiteral("INBOX"), PecReceipts::receipt(receipt));
        receipt.type = QStringLiteral("avvenuta-consegna");
        receipt.recipient = entry.address;
        imap.put(QStringLiteral("INBOX"), PecReceipts::receipt(receipt));
    }
    FakeClock clock;
    const ReceiptCheck::Setup setup { imap.url(QStringLiteral("INBOX")) + QLatin1Char(' ') + user,
        ReceiptCheck::keptFolderBeside(journalPath), &clock };
    // Each call makes its own folder object, before the timer starts, so its construction is not
    // counted. What the two calls share is the journal and the setup.
    const auto timedCheck = [&](const char *label) {
        ImapFolder folder(MailServer { imap.url(QStringLiteral("INBOX")), user, password, {} });
        QElapsedTimer timer;
        timer.start();
        const ReceiptCheck::Result result = ReceiptCheck::check(folder, *journal, setup);
        const qint64 ms = timer.elapsed();
        std::printf("%-34s %6lld ms  read %lld, recognised %lld, not recognised %lld%s%s\n", label,
            static_cast<long long>(ms), static_cast<long long>(result.read),
            static_cast<long long>(result.recognised), static_cast<long long>(result.unrecognised),
            result.error.isEmpty() ? "" : "  error: ", qPrintable(result.error));
    };
    std::printf("%d letters sent, %d receipts in the folder\n", letters, 2 * letters);
    // Dovecot indexes a folder of new files when it is first opened; that
    // is the server's work, not the check's.
    {
        // The inner block ends this folder's life before the first timed check begins.
        ImapFolder warm(MailServer { imap.url(QStringLiteral("INBOX")), user, password, {} });
        quint32 validity = 0;
        warm.open(&validity, &error);
    }
    timedCheck("first check (every receipt new)");
    // Has to come second: it measures a check over the journal that the first one has already
    // filled from the same folder.
    timedCheck("second check (nothing new)");
    // Covers reading the entries, joining them with their receipts and the count below, since the
    // elapsed time is taken only when the line is printed.
    QElapsedTimer timer;
    timer.start();
    const QList<DeliveryEntry> report
        = ReceiptCheck::withDeliveries(journal->entries(QStringLiteral("invio")), *journal, clock.now());
    // Counts letters, not receipts: 1,000 letters with 2,000 receipts give at most 1,000 here.
    const auto delivered = std::count_if(report.cbegin(), report.cend(),
        [](const DeliveryEntry &entry) { return entry.delivery == ReceiptState::delivered; });
    std::printf("%-34s %6lld ms  %lld of %lld letters delivered\n", "states of the letters for the report",
        static_cast<long long>(timer.elapsed()), static_cast<long long>(delivered),
        static_cast<long long>(report.size()));
    return 0;
}
