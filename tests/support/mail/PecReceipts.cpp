/*
 * Builds receipts and bounces as raw message bytes by joining headers and MIME parts as text. A
 * receipt is its headers followed by signedBody(), which wraps the text and the XML from
 * daticert() in two nested multiparts. For an envelope, the finished receipt goes through
 * signedBody() a second time as the carried message. The numbers in the Message-IDs come from
 * static counters, so they depend on how many calls the process made before.
 */
#include "tests/support/mail/PecReceipts.h"

#include <QTimeZone>

namespace {

// Quotes are escaped along with <, > and &, so the result fits both element text and the
// double-quoted attributes of daticert().
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Each line ends in CR LF, the last one too, so a boundary can follow directly: 100 characters
// give lines of 76 and 24. Empty input gives no line at all.
QByteArray wrapped(const QByteArray &base64)
{
    QByteArray lines;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        lines += base64.mid(i, 76) + "\r\n";
    return lines;
}

QByteArray daticert(const PecReceipts::Receipt &r)
{
    // Replaces the whole XML, so the other fields then show only in the mail headers and the text.
    if (!r.xml.isEmpty())
        return r.xml;
    // The separate XML values let the signed data contradict the X- headers, which receipt() takes
    // from type and messageId.
    const QString type = r.xmlType.isEmpty() ? r.type : r.xmlType;
    const QString msgid = r.xmlMessageId.isEmpty() ? r.messageId : r.xmlMessageId;
    // The zone is fixed text, so `date` needs an offset of one hour, as its default has, to name
    // the right moment. The brackets around msgid are escaped with it: a@b is written as
    // &lt;a@b&gt;.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE postacert SYSTEM \"Postacert.dtd\">\n"
                     "<postacert tipo=\""
        + escaped(type) + "\" errore=\"" + escaped(r.error) + "\">\n<intestazione><mittente>"
        + escaped(r.sender) + "</mittente><destinatari tipo=\"certificato\">" + escaped(r.recipient)
        + "</destinatari><oggetto>Lettera</oggetto></intestazione>\n<dati><gestore-emittente>Provider di "
          "prova</gestore-emittente>\n<data zona=\"+0100\"><giorno>"
        + r.date.toString(QStringLiteral("dd/MM/yyyy")).toLatin1() + "</giorno><ora>"
        + r.date.toString(QStringLiteral("HH:mm:ss")).toLatin1() + "</ora></data>\n<identificativo>"
        + escaped(r.providerId) + "</identificativo>\n<msgid>"
        + escaped(QLatin1Char('<') + msgid + QLatin1Char('>')) + "</msgid>\n<ricevuta tipo=\"completa\"/>\n";
    if (!r.recipient.isEmpty())
        xml += "<consegna>" + escaped(r.recipient) + "</consegna>\n";
    if (!r.reason.isEmpty())
        xml += "<errore-esteso>" + escaped(r.reason) + "</errore-esteso>\n";
    return xml + "</dati>\n</postacert>\n";
}

QByteArray signedBody(const QByteArray &text, const QByteArray &xml, const QByteArray &carried = {})
{
    // Starts with a header of the message itself, so the caller's last header must already end in
    // CR LF.
    QByteArray body = "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
                      "micalg=\"sha-256\"; boundary=\"firma\"\r\n\r\n"
                      "--firma\r\nContent-Type: multipart/mixed; boundary=\"parti\"\r\n\r\n"
                      "--parti\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n"
        + text
        + "\r\n--parti\r\nContent-Type: application/xml; name=\"daticert.xml\"\r\n"
          "Content-Disposition: inline; filename=\"daticert.xml\"\r\nContent-Transfer-Encoding: "
          "base64\r\n\r\n"
        + wrapped(xml.toBase64());
    // The carried message goes in unencoded; the CR LF after it puts the next boundary on a line
    // of its own.
    if (!carried.isEmpty())
        body += "--parti\r\nContent-Type: message/rfc822; name=\"postacert.eml\"\r\n"
                "Content-Disposition: inline; filename=\"postacert.eml\"\r\n\r\n"
            + carried + "\r\n";
    // The inner multipart must close before the outer boundary brings the signature part, which is
    // filler: 14 bytes repeated 20 times, 376 characters of base64 on five lines.
    return body
        + "--parti--\r\n--firma\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
          "Content-Disposition: attachment; filename=\"smime.p7s\"\r\nContent-Transfer-Encoding: "
          "base64\r\n\r\n"
        + wrapped(QByteArray("firma di prova").repeated(20).toBase64()) + "--firma--\r\n";
}

} // namespace

QByteArray PecReceipts::receipt(const Receipt &r)
{
    static int number = 0;
    const QByteArray provider = "posta-certificata@pec.provider.test";
    QByteArray text = "Ricevuta " + r.type.toUtf8() + " per " + r.recipient.toUtf8();
    // The padding is one unbroken line, and its CR LF comes on top of the count.
    if (r.padding > 0)
        text += "\r\n" + QByteArray(r.padding, 'x');
    // The extra headers come before the regular ones, so one of the same name is met first. The
    // Date header is fixed; `date` changes only the XML.
    const QByteArray message = r.extraHeaders + "Message-ID: <receipt." + QByteArray::number(++number)
        + "@pec.provider.test>\r\nDate: Wed, 04 Mar 2026 09:06:00 +0100\r\nFrom: \"" + provider + "\" <"
        + provider + ">\r\nTo: " + r.sender.toUtf8() + "\r\nSubject: CONSEGNA: Lettera\r\nX-Ricevuta: "
        + r.type.toUtf8() + "\r\nX-Riferimento-Message-ID: <" + r.messageId.toUtf8()
        + ">\r\nMIME-Version: 1.0\r\n" + signedBody(text, daticert(r));
    if (!r.inEnvelope)
        return message;
    // A PEC message carrying the receipt, as anyone may send one.
    Receipt transport;
    // `number` was raised while building the receipt, so both share it: receipt.3 travels in
    // envelope.3. This id must match the Message-ID below.
    transport.type = QStringLiteral("posta-certificata");
    transport.messageId = QStringLiteral("envelope.%1@pec.altro.test").arg(number);
    return "Message-ID: <envelope." + QByteArray::number(number)
        + "@pec.altro.test>\r\nFrom: \"Per conto di: chiunque@pec.altro.test\" <" + provider
        + ">\r\nTo: " + r.sender.toUtf8()
        + "\r\nSubject: POSTA CERTIFICATA: ricevuta\r\nX-Trasporto: posta-certificata\r\nMIME-Version: "
          "1.0\r\n"
        + signedBody("Messaggio di posta certificata", daticert(transport), message);
}

QByteArray PecReceipts::bounce(const QString &messageId, const QString &recipient, const QString &sender)
{
    static int number = 0;
    // The blank line after Reporting-MTA separates the fields about the report from those about
    // the recipient. `messageId`, given without brackets, appears only in the returned headers,
    // the last part; the bounce has an id of its own.
    return "From: MAILER-DAEMON@mx.provider.test\r\nTo: " + sender.toUtf8()
        + "\r\nSubject: Undelivered Mail Returned to Sender\r\nMessage-ID: <bounce."
        + QByteArray::number(++number)
        + "@mx.provider.test>\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/report; report-type=delivery-status; boundary=\"rapporto\"\r\n\r\n"
          "--rapporto\r\nContent-Type: text/plain\r\n\r\nThe message could not be delivered.\r\n"
          "--rapporto\r\nContent-Type: message/delivery-status\r\n\r\n"
          "Reporting-MTA: dns; mx.provider.test\r\n\r\nFinal-Recipient: rfc822; "
        + recipient.toUtf8() + "\r\nAction: failed\r\nStatus: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 <"
        + recipient.toUtf8()
        + ">: User unknown\r\n\r\n--rapporto\r\nContent-Type: text/rfc822-headers\r\n\r\nMessage-ID: <"
        + messageId.toUtf8() + ">\r\nFrom: " + sender.toUtf8() + "\r\nTo: " + recipient.toUtf8()
        + "\r\nSubject: Lettera\r\n\r\n--rapporto--\r\n";
}
