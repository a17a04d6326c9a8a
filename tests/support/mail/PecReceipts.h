#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Receipts as a PEC provider writes them (the public technical rules: the
// X-Ricevuta headers, a signed multipart with daticert.xml), and ordinary
// bounces (RFC 3464), with the faults the tests need put in on purpose.
namespace PecReceipts {

struct Receipt
{
    QString type = QStringLiteral("avvenuta-consegna"); // X-Ricevuta
    QString xmlType; // postacert@tipo; empty: as type
    QString messageId; // X-Riferimento-Message-ID, without brackets
    QString xmlMessageId; // dati/msgid; empty: as messageId
    QString recipient; // dati/consegna; empty: none
    QString sender = QStringLiteral("ufficio@pec.officina.test");
    QString error = QStringLiteral("nessuno");
    QString reason; // dati/errore-esteso
    QString providerId = QStringLiteral("opec.1@pec.provider.test");
    QDateTime date = QDateTime(QDate(2026, 3, 4), QTime(9, 6, 0), QTimeZone(3600));
    QByteArray xml; // not empty: daticert.xml as it is
    QByteArray extraHeaders; // lines added at the top, each ending in CR LF
    qint64 padding = 0; // bytes of text added to the message
    bool inEnvelope = false; // forwarded inside an X-Trasporto envelope
};

QByteArray receipt(const Receipt &receipt);

// "Action: failed" for `recipient` of the message `messageId`, whose
// headers the report returns.
QByteArray bounce(const QString &messageId, const QString &recipient, const QString &sender);

} // namespace PecReceipts
