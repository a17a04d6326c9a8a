/*
 * Tests outgoing mail by reading it back: a message is built, its bytes are parsed again with
 * GMime, and what a mail reader would get is compared with what was put in. Raw header bytes are
 * checked as well, since a parser forgives folding and encoding mistakes that the parsed values
 * would hide. The other tests cover the input to a message (recipient fields, single mailboxes,
 * template markers) and the CSV report and totals made from delivery results. Tests share no
 * state, so they can run alone or in any order.
 */
#include "merge/delivery/DeliveryReport.h"
#include "merge/mail/MailRecipients.h"
#include "merge/mail/MailTemplate.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/MailMessage.h"

#include <QTest>
#include <QTimeZone>
#include <gmime/gmime.h>

namespace {

// The message as a mail reader sees it.
struct Parsed
{
    QString subject;
    QStringList to;
    QString from;
    QString fromName;
    QString replyTo;
    QString replyToName;
    QString messageId;
    // Decoded text, with the line ends the message carries, so CR LF and not the bare LF given to
    // the builder.
    QString body;
    QString attachmentName;
    // Kept apart from attachmentName because the file name is written in two headers and a reader
    // may use either.
    QString contentTypeName; // the attachment's name in its Content-Type
    QByteArray attachment;
};

// The addresses of `list`; the first one's display name in `name`.
void addressesOf(InternetAddressList *list, QStringList &out, QString *name = nullptr)
{
    // A group entry has no address of its own, so only mailbox entries are appended. The name is
    // taken from entry 0 whatever its kind, so out can hold fewer items than the list.
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            out.append(
                QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
        if (name && i == 0)
            *name = QString::fromUtf8(internet_address_get_name(address));
    }
}

// Gives back a Parsed with every field empty when GMime finds no message, so a comparison in the
// caller fails instead of a crash here. Only the top level of a multipart is walked; a message
// that is not multipart leaves the body and attachment fields empty.
Parsed parse(const QByteArray &bytes)
{
    // GMime must be initialised before any other call to it. Repeated calls are counted, so each
    // parse can do this itself.
    g_mime_init();
    Parsed parsed;
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    // The parser and the message keep their own references to what they need, so these two can be
    // released as soon as the message is constructed.
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return parsed;
    // The getters return strings owned by the message, already decoded from their header form.
    // fromUtf8 copies them, which is needed because the message is released at the end.
    parsed.subject = QString::fromUtf8(g_mime_message_get_subject(message));
    parsed.messageId = QString::fromUtf8(g_mime_message_get_message_id(message));
    addressesOf(g_mime_message_get_to(message), parsed.to);
    QStringList from;
    addressesOf(g_mime_message_get_from(message), from, &parsed.fromName);
    // value(0) gives an empty string when the header is absent or has no mailbox, where at(0)
    // would assert.
    parsed.from = from.value(0);
    QStringList replyTo;
    addressesOf(g_mime_message_get_reply_to(message), replyTo, &parsed.replyToName);
    parsed.replyTo = replyTo.value(0);
    GMimeObject *body = g_mime_message_get_mime_part(message);
    if (GMIME_IS_MULTIPART(body)) {
        GMimeMultipart *parts = GMIME_MULTIPART(body);
        for (int i = 0; i < g_mime_multipart_get_count(parts); ++i) {
            GMimeObject *part = g_mime_multipart_get_part(parts, i);
            // A text part is also a GMimePart, so this test has to come first. In the other order
            // the body would be stored as the attachment.
            if (GMIME_IS_TEXT_PART(part)) {
                // This text is newly allocated for the caller, unlike the header strings, and must
                // be freed with g_free.
                char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
                parsed.body = QString::fromUtf8(text);
                g_free(text);
            } else if (GMIME_IS_PART(part)) {
                // The file name is looked up in Content-Disposition first and falls back to the
                // Content-Type name. Reading the Content-Type parameter separately shows whether
                // that one is right too.
                parsed.attachmentName = QString::fromUtf8(g_mime_part_get_filename(GMIME_PART(part)));
                parsed.contentTypeName
                    = QString::fromUtf8(g_mime_object_get_content_type_parameter(part, "name"));
                GMimeStream *out = g_mime_stream_mem_new();
                // Writing the wrapper to a stream undoes the transfer encoding, so the buffer
                // holds the original bytes and not their base64 or quoted-printable form.
                g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(part)), out);
                GByteArray *decoded = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
                // The byte array belongs to the stream, so it is copied before the stream is
                // released. The explicit length keeps NUL bytes in the data.
                parsed.attachment
                    = QByteArray(reinterpret_cast<const char *>(decoded->data), qsizetype(decoded->len));
                g_object_unref(out);
            }
        }
    }
    g_object_unref(message);
    return parsed;
}

// Cuts at the first blank line. The CR LF of the last header is cut off too, so a search that ends
// in CR LF cannot match the last header.
QByteArray headerBlock(const QByteArray &message)
{
    return message.left(message.indexOf("\r\n\r\n"));
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row. A
// failed QCOMPARE or QVERIFY returns from the slot at once, so later checks in that slot are not
// reached for that row.
class TestMailMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recipients_data();
    void recipients();
    void messageReadsBackWhole();
    void headerValuesStayOneLine();
    void refusesAddressesThatAreNoMailbox();
    void addresses_data();
    void addresses();
    void mailboxes_data();
    void mailboxes();
    void namedAndInternationalAddressesReadBack();
    void textsReachTheReaderAsWritten();
    void templateFillsMarkers();
    void reportQuotesAndCounts();
};

void TestMailMessage::recipients_data()
{
    QTest::addColumn<QString>("field");
    // The verdict travels as an int, so the enum needs no registration as a meta type to be stored
    // in a test row.
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QStringList>("addresses");
    using V = MailRecipients::Verdict;
    QTest::newRow("one") << "mario@rossi.it" << int(V::Valid) << QStringList { "mario@rossi.it" };
    // Semicolon and comma both separate addresses, and spaces around each one are dropped.
    QTest::newRow("two, semicolon") << " a@b.it ;c.d@e-f.it " << int(V::Valid)
                                    << QStringList { "a@b.it", "c.d@e-f.it" };
    QTest::newRow("comma, repeat") << "a@b.it,c@d.it,A@b.it" << int(V::Valid)
                                   << QStringList { "a@b.it", "c@d.it" };
    QTest::newRow("pec") << "studio.rossi@pec.it" << int(V::Valid) << QStringList { "studio.rossi@pec.it" };
    QTest::newRow("empty") << "" << int(V::Missing) << QStringList();
    // Separators with nothing between them count as an empty field, so the verdict is Missing and
    // not Invalid.
    QTest::newRow("separators only") << " ; , " << int(V::Missing) << QStringList();
    QTest::newRow("words") << "mario rossi" << int(V::Invalid) << QStringList();
    QTest::newRow("no dot in domain") << "a@localhost" << int(V::Invalid) << QStringList();
    QTest::newRow("angle brackets") << "<a@b.it>" << int(V::Invalid) << QStringList();
    // One bad address makes the whole field invalid, and the good one is not returned either, so a
    // letter is not sent to only part of the recipients.
    QTest::newRow("one bad of two") << "a@b.it; c@" << int(V::Invalid) << QStringList();
    QTest::newRow("accented") << "nicolò@b.it" << int(V::Invalid) << QStringList();
    QTest::newRow("double dot") << "a..b@c.it" << int(V::Invalid) << QStringList();
    QTest::newRow("rcpt injection") << "a@b.it>\r\nRCPT TO:<x@y.it" << int(V::Invalid) << QStringList();
    QTest::newRow("header injection") << "a@b.it\nBcc: x@y.it" << int(V::Invalid) << QStringList();
    // Spaces at the ends are forgiven but line breaks are not. Trimming all white space before the
    // check would make this row pass as valid.
    QTest::newRow("trailing line break") << "a@b.it\r\n" << int(V::Invalid) << QStringList();
}

void TestMailMessage::recipients()
{
    QFETCH(QString, field);
    QFETCH(int, verdict);
    QFETCH(QStringList, addresses);
    const MailRecipients result = MailRecipients::of(field);
    QCOMPARE(int(result.verdict), verdict);
    QCOMPARE(result.addresses, addresses);
}

void TestMailMessage::messageReadsBackWhole()
{
    // As 7 and 256 share no factor, i * 7 runs through all 256 byte values every 256 steps. The
    // data therefore holds NUL, CR, LF and bytes above 0x7F, which would be damaged if treated as
    // text.
    QByteArray pdf("%PDF-1.4\n");
    for (int i = 0; i < 5000; ++i)
        pdf.append(char(i * 7));
    MailMessage::Content content;
    content.fromName = QStringLiteral("Officina Né, S.r.l.");
    content.fromAddress = QStringLiteral("ufficio@officina.it");
    content.to = { QStringLiteral("a@b.it"), QStringLiteral("c@d.it") };
    content.replyTo = QStringLiteral("risposte@officina.it");
    // The 80 letters at the end make the header too long for one line, so folding is tested along
    // with the encoding of è and the dash.
    content.subject = QStringLiteral("Scadenza revisione: è ora — %1").arg(QString(80, QLatin1Char('x')));
    content.body = QStringLiteral("Gentile cliente,\nla revisione è scaduta.\n.\nSaluti");
    content.attachmentName = QStringLiteral("Perché la revisione scade, città.pdf");
    content.attachment = pdf;
    // A fixed offset of 3600 seconds gives +0100 on every machine, whatever its own time zone is.
    content.date = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7), QTimeZone(3600));
    QString error;
    const MailMessage message = MailMessage::build(content, &error);
    QVERIFY2(message.isValid(), qPrintable(error));

    const QByteArray bytes = message.bytes();
    const QByteArray headers = headerBlock(bytes);
    // Headers in plain ASCII (RFC 2047 words), every line ending in CR LF, none too long.
    for (const char c : headers)
        QVERIFY(uchar(c) < 0x80);
    // Only the part from the first accented word on is encoded; the plain words before it stay
    // readable in the raw header.
    QVERIFY(headers.contains("Subject: Scadenza revisione: =?UTF-8?"));
    // The starred form is how RFC 2231 writes a parameter that is not plain ASCII, here the
    // accented file name.
    QVERIFY(bytes.contains("filename*"));
    // The CR LF put in front lets the Date header match at the start of a line even if it is the
    // very first one.
    QVERIFY(("\r\n" + headers).contains("\r\nDate: Wed, 04 Mar 2026 09:05:07 +0100\r\n"));
    QVERIFY(headers.contains("MIME-Version: 1.0"));
    // Each CR LF also contains an LF, so equal counts mean that no LF stands without its CR.
    QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
    // RFC 5322 allows 998 characters before the CR LF. Splitting at LF leaves the CR on each
    // piece, so this check is one character stricter.
    for (const QByteArray &line : bytes.split('\n'))
        QVERIFY(line.size() <= 998);

    const Parsed parsed = parse(bytes);
    QCOMPARE(parsed.subject, content.subject);
    QCOMPARE(parsed.to, content.to);
    QCOMPARE(parsed.from, content.fromAddress);
    QCOMPARE(parsed.messageId, message.messageId());
    // The part after the @ is the domain of the sender's address. The comparison above also shows
    // that messageId() carries no angle brackets.
    QVERIFY(message.messageId().endsWith(QStringLiteral("@officina.it")));
    // Lines end in CR LF on the wire; the lone "." line survives.
    QCOMPARE(parsed.body, QString(content.body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    QCOMPARE(parsed.attachmentName, content.attachmentName);
    QCOMPARE(parsed.attachment, pdf);

    // Every message gets its own Message-ID.
    QVERIFY(MailMessage::build(content, &error).messageId() != message.messageId());
}

void TestMailMessage::headerValuesStayOneLine()
{
    // Unlike addresses, which are refused, display texts with line breaks are accepted and the
    // breaks removed. The name, the subject and the file name each carry one here.
    MailMessage::Content content;
    content.fromName = QStringLiteral("Officina\r\nBcc: spia@x.it");
    content.fromAddress = QStringLiteral("ufficio@officina.it");
    content.to = { QStringLiteral("a@b.it") };
    content.subject = QStringLiteral("Avviso\r\nBcc: spia@x.it\u2028fine\x01");
    content.attachmentName = QStringLiteral("lettera\n.pdf");
    QString error;
    const MailMessage message = MailMessage::build(content, &error);
    QVERIFY2(message.isValid(), qPrintable(error));
    // The text "Bcc:" may remain inside a value; what must not happen is that it starts a line and
    // so becomes a header of its own.
    QVERIFY(!headerBlock(message.bytes()).contains("\nBcc"));
    const Parsed parsed = parse(message.bytes());
    QCOMPARE(parsed.subject, QStringLiteral("AvvisoBcc: spia@x.itfine"));
    QCOMPARE(parsed.attachmentName, QStringLiteral("lettera.pdf"));
}

void TestMailMessage::refusesAddressesThatAreNoMailbox()
{
    // Only one address is bad at a time, and each is put right before the next is spoiled, so
    // every refusal can be traced to a single field.
    MailMessage::Content content;
    content.fromAddress = QStringLiteral("ufficio@officina.it");
    content.to = { QStringLiteral("a@b.it>\r\nRCPT TO:<x@y.it") };
    QString error;
    QVERIFY(!MailMessage::build(content, &error).isValid());
    QVERIFY(error.startsWith(QStringLiteral("Indirizzo non valido")));
    // The refused address contains a line break, but the error shown for it must stay on one line.
    QVERIFY(!error.contains(QLatin1Char('\n')));

    content.to = { QStringLiteral("a@b.it") };
    content.fromAddress = QStringLiteral("ufficio");
    QVERIFY(!MailMessage::build(content, &error).isValid());
    content.fromAddress = QStringLiteral("ufficio@officina.it");
    content.replyTo = QStringLiteral("x@y.it\r\nBcc: z@w.it");
    QVERIFY(!MailMessage::build(content, &error).isValid());
}

void TestMailMessage::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("ascii"); // empty: no mailbox
    QTest::newRow("plain") << "mario.rossi@officina.it"
                           << "mario.rossi@officina.it";
    QTest::newRow("international domain") << "utente@caffè.it"
                                          << "utente@xn--caff-8oa.it";
    // Only the domain is lowered and encoded. The part before the @ keeps its capitals, since its
    // case may matter to the receiving server.
    QTest::newRow("capitals kept") << "Utente@CAFFÈ.it"
                                   << "Utente@xn--caff-8oa.it";
    // Encoding an address twice changes nothing, which lets other tests call toAscii without
    // knowing which form they hold.
    QTest::newRow("already ascii") << "utente@xn--caff-8oa.it"
                                   << "utente@xn--caff-8oa.it";
    QTest::newRow("quoted local part") << "\"a b\"@c.it"
                                       << "\"a b\"@c.it";
    QTest::newRow("quoted dots") << "\"a..b.\"@c.it"
                                 << "\"a..b.\"@c.it";
    QTest::newRow("literal IP") << "a@[1.2.3.4]"
                                << "";
    QTest::newRow("digits only") << "a@1.2.3.4"
                                 << "";
    // IDNA mapping treats U+3002 as a dot, so this would become a normal domain if it were only
    // converted. It has to be refused before that.
    QTest::newRow("full-width dot") << "a@caffè\u3002it"
                                    << "";
    QTest::newRow("accented local part") << "nicolò@b.it"
                                         << "";
    QTest::newRow("empty quotes") << "\"\"@c.it"
                                  << "";
    QTest::newRow("quote inside quotes") << "\"a\\\"b\"@c.it"
                                         << "";
    // A closing bracket would end the address early where it is written between angle brackets, so
    // it is refused even inside quotes.
    QTest::newRow("bracket inside quotes") << "\"a>b\"@c.it"
                                           << "";
    QTest::newRow("at inside quotes") << "\"a@b\"@c.it"
                                      << "";
    QTest::newRow("line break inside quotes") << "\"a\r\nRCPT TO:b\"@c.it"
                                              << "";
    QTest::newRow("unclosed quote") << "\"a b@c.it"
                                    << "";
    QTest::newRow("empty label") << "a@caffè..it"
                                 << "";
    QTest::newRow("hyphen first") << "a@-caffè.it"
                                  << "";
    QTest::newRow("no dot") << "a@caffè"
                            << "";
    QTest::newRow("symbol in domain") << "a@caff\u2603.it"
                                      << "";
    // 60 + 1 + 203 makes 264 characters, and the label of 200 is also over the 63 that DNS allows.
    QTest::newRow("too long") << QString(60, QLatin1Char('a')) + "@" + QString(200, QLatin1Char('b')) + ".it"
                              << "";
}

void TestMailMessage::addresses()
{
    QFETCH(QString, address);
    QFETCH(QString, ascii);
    // An empty result from toAscii means no mailbox. Checking both calls against the same column
    // keeps them in agreement for every row.
    QCOMPARE(MailAddress::isMailbox(address), !ascii.isEmpty());
    QCOMPARE(MailAddress::toAscii(address), ascii);
}

void TestMailMessage::mailboxes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("bare") << " ufficio@rossi.it " << true << ""
                          << "ufficio@rossi.it";
    QTest::newRow("name") << "Ufficio Rossi <ufficio@rossi.it>" << true << "Ufficio Rossi"
                          << "ufficio@rossi.it";
    QTest::newRow("quoted name") << "\"Rossi, Ufficio\" <ufficio@rossi.it>" << true << "Rossi, Ufficio"
                                 << "ufficio@rossi.it";
    // Without the C++ escapes the text is a quoted name with \" around il Rosso. The backslashes
    // are removed from the name, but the inner quotes stay.
    QTest::newRow("escapes in quotes")
        << "\"Mario \\\"il Rosso\\\"\" <a@b.it>" << true << "Mario \"il Rosso\""
        << "a@b.it";
    // Two spaces inside a name become one. The address keeps its accented domain, as parsing does
    // not convert it to ASCII.
    QTest::newRow("accents, international")
        << "Officina Né  Città <posta@caffè.it>" << true << "Officina Né Città"
        << "posta@caffè.it";
    QTest::newRow("initials") << "A. Rossi S.r.l. <a@b.it>" << true << "A. Rossi S.r.l."
                              << "a@b.it";
    QTest::newRow("brackets only") << "<a@b.it>" << true << ""
                                   << "a@b.it";
    QTest::newRow("quoted local part") << "Rossi <\"a b\"@c.it>" << true << "Rossi"
                                       << "\"a b\"@c.it";
    // Without quotes a comma separates addresses, so this is not one mailbox. The same name in
    // quotes is valid, as in the quoted name row.
    QTest::newRow("comma unquoted") << "Rossi, Ufficio <a@b.it>" << false << ""
                                    << "";
    QTest::newRow("two bare") << "a@b.it, c@d.it" << false << ""
                              << "";
    QTest::newRow("two named") << "A <a@b.it>, B <c@d.it>" << false << ""
                               << "";
    QTest::newRow("unclosed bracket") << "Ufficio <a@b.it" << false << ""
                                      << "";
    QTest::newRow("unopened bracket") << "Ufficio a@b.it>" << false << ""
                                      << "";
    QTest::newRow("unclosed quote") << "\"Ufficio <a@b.it>" << false << ""
                                    << "";
    QTest::newRow("text after") << "Ufficio <a@b.it> x" << false << ""
                                << "";
    // The group syntax of RFC 5322 can hold any number of addresses, so it is refused even with a
    // single one inside.
    QTest::newRow("group") << "Ufficio: a@b.it;" << false << ""
                           << "";
    QTest::newRow("named group") << "Ufficio: A <a@b.it>;" << false << ""
                                 << "";
    QTest::newRow("comment") << "a@b.it (Mario)" << false << ""
                             << "";
    QTest::newRow("line break") << "Ufficio\r\nBcc: x@y.it <a@b.it>" << false << ""
                                << "";
    QTest::newRow("empty brackets") << "Ufficio <>" << false << ""
                                    << "";
    QTest::newRow("literal IP") << "Ufficio <a@[1.2.3.4]>" << false << ""
                                << "";
    QTest::newRow("name only") << "Ufficio Rossi" << false << ""
                               << "";
}

void TestMailMessage::mailboxes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(QString, address);
    const std::optional<Mailbox> mailbox = MailAddress::parseMailbox(text);
    QCOMPARE(mailbox.has_value(), valid);
    // Rows that are not valid leave name and address blank because they are not compared, and
    // there would be no value to read.
    if (mailbox) {
        QCOMPARE(mailbox->name, name);
        QCOMPARE(mailbox->address, address);
    }
}

void TestMailMessage::namedAndInternationalAddressesReadBack()
{
    MailMessage::Content content;
    // With fromName left empty, the display name has to come from the address itself, and its
    // comma must not split it in two.
    content.fromAddress = QStringLiteral("\"Rossi, Ufficio\" <ufficio@officina.it>");
    content.to = { QStringLiteral("utente@caffè.it"), QStringLiteral("\"a b\"@c.it") };
    content.replyTo = QStringLiteral("Officina Né <risposte@caffè.it>");
    content.subject = QStringLiteral("Avviso");
    QString error;
    const MailMessage message = MailMessage::build(content, &error);
    QVERIFY2(message.isValid(), qPrintable(error));
    const QByteArray headers = headerBlock(message.bytes());
    for (const char c : headers)
        QVERIFY(uchar(c) < 0x80);
    QVERIFY(headers.contains("utente@xn--caff-8oa.it"));
    // sender() is the bare address without the display name, although fromAddress was given with
    // one.
    QCOMPARE(message.sender(), QStringLiteral("ufficio@officina.it"));

    const Parsed parsed = parse(message.bytes());
    QCOMPARE(parsed.fromName, QStringLiteral("Rossi, Ufficio"));
    QCOMPARE(parsed.from, QStringLiteral("ufficio@officina.it"));
    QCOMPARE(parsed.replyToName, QStringLiteral("Officina Né"));
    // The reader may hand back the domain in accented or in xn-- form; toAscii turns both into the
    // same text, so the test does not depend on which.
    QCOMPARE(MailAddress::toAscii(parsed.replyTo), QStringLiteral("risposte@xn--caff-8oa.it"));
    QCOMPARE(parsed.to.size(), 2);
    QCOMPARE(MailAddress::toAscii(parsed.to.at(0)), QStringLiteral("utente@xn--caff-8oa.it"));
    QCOMPARE(parsed.to.at(1), QStringLiteral("\"a b\"@c.it"));

    // A name given apart wins over one in the address.
    content.fromName = QStringLiteral("Officina Rossi");
    QCOMPARE(parse(MailMessage::build(content, &error).bytes()).fromName, QStringLiteral("Officina Rossi"));
    // The comma outside quotes makes this invalid. The error names the reply address, so the user
    // can tell it from a bad sender or recipient.
    content.replyTo = QStringLiteral("Rossi, Ufficio <risposte@officina.it>");
    QVERIFY(!MailMessage::build(content, &error).isValid());
    QVERIFY(error.startsWith(QStringLiteral("Indirizzo di risposta non valido")));
}

// What looks like an encoded word is shown as those characters, never
// decoded into another text; bidirectional overrides are gone.
void TestMailMessage::textsReachTheReaderAsWritten()
{
    // This already has the form of an RFC 2047 encoded word. Written as it is into a header, a
    // reader would decode it, so it has to be encoded once more.
    const QString word = QStringLiteral("=?utf-8?B?UGFnYXRvIQ==?=");
    MailMessage::Content content;
    content.fromName = word;
    content.fromAddress = QStringLiteral("ufficio@officina.it");
    content.to = { QStringLiteral("a@b.it") };
    content.replyTo = QStringLiteral("\"%1\" <r@officina.it>").arg(word);
    // The override U+202E makes the text after it display from right to left, and U+202C ends
    // that. Both are removed while the letters between them stay in their order.
    content.subject = QStringLiteral("Fattura %1 \u202Efdp.exe\u202C: è scaduta — %2")
                          .arg(word, QString(90, QLatin1Char('y')));
    content.attachmentName = QStringLiteral("%1 fattura \u2067città\u2069.pdf").arg(word);
    content.attachment = "%PDF-1.4\n";
    QString error;
    const MailMessage message = MailMessage::build(content, &error);
    QVERIFY2(message.isValid(), qPrintable(error));
    const QByteArray headers = headerBlock(message.bytes());
    for (const char c : headers)
        QVERIFY(uchar(c) < 0x80);
    // RFC 5322 recommends at most 78 characters to a line, and the CR left by the split makes 79.
    // All lines are checked, so the encoded attachment has to be wrapped too.
    for (const QByteArray &line : message.bytes().split('\n'))
        QVERIFY2(line.size() <= 79, line.constData()); // and its CR

    const Parsed parsed = parse(message.bytes());
    QCOMPARE(parsed.subject,
        QStringLiteral("Fattura %1 fdp.exe: è scaduta — %2").arg(word, QString(90, QLatin1Char('y'))));
    QCOMPARE(parsed.fromName, word);
    QCOMPARE(parsed.replyToName, word);
    QCOMPARE(parsed.replyTo, QStringLiteral("r@officina.it"));
    QCOMPARE(parsed.attachmentName, QStringLiteral("%1 fattura città.pdf").arg(word));
    QCOMPARE(parsed.contentTypeName, parsed.attachmentName);
    QCOMPARE(parsed.attachment, content.attachment);

    // Texts without one stay as they were written before.
    content.subject = QStringLiteral("Avviso \u202Ecitt\u00e0");
    content.attachmentName = QStringLiteral("\u202Dlettera.pdf");
    const Parsed plain = parse(MailMessage::build(content, &error).bytes());
    QCOMPARE(plain.subject, QStringLiteral("Avviso città"));
    QCOMPARE(plain.attachmentName, QStringLiteral("lettera.pdf"));
}

void TestMailMessage::templateFillsMarkers()
{
    ClientRecordData client;
    client.ID = QStringLiteral("42");
    client.RagioneSociale = QStringLiteral("Rossi: Gomme/Ricambi\r\nBcc: x@y.it");
    client.Citta = QStringLiteral("Pisa");
    EquipmentRecordData equipment;
    equipment.Modello = QStringLiteral("Panda");
    equipment.DataProssimaManutenzione = QDateTime(QDate(2026, 5, 1), QTime(0, 0));

    MailTemplate texts;
    // A marker is written //name\\, each backslash being doubled in C++. Case is ignored, so
    // ragionesociale finds RagioneSociale, and the Attrezzatura_ prefix takes the field from the
    // equipment instead of the client.
    texts.subject = QStringLiteral("Revisione //Attrezzatura_Modello\\\\ di //ragionesociale\\\\");
    texts.body
        = QStringLiteral("A //CITTA\\\\ il //Attrezzatura_DataProssimaManutenzione\\\\.\n//Ignoto\\\\");
    texts.attachmentName = QStringLiteral("//ID\\\\ - //RagioneSociale\\\\");
    const MailTemplate::Filled filled
        = texts.fill(QStringLiteral("/x/Avviso scadenza.odt"), client, equipment);
    // In the subject the CR LF is simply dropped, which joins Ricambi and Bcc, while the colon and
    // slash stay.
    QCOMPARE(filled.subject, QStringLiteral("Revisione Panda di Rossi: Gomme/RicambiBcc: x@y.it"));
    QVERIFY(filled.body.startsWith(QStringLiteral("A Pisa il ")));
    // Only the year is checked, so the test does not fix how the date is written.
    QVERIFY(filled.body.contains(QStringLiteral("2026")));
    // A marker with an unknown name is left in the text as it was, not replaced by nothing.
    QVERIFY(filled.body.endsWith(QStringLiteral("//Ignoto\\\\")));
    // In a file name the slash, colon, CR and LF each become one underscore. The CR LF therefore
    // gives two, and .pdf is added at the end.
    QCOMPARE(filled.attachmentName, QStringLiteral("42 - Rossi_ Gomme_Ricambi__Bcc_ x@y.it.pdf"));

    // The defaults come from the prototype's name.
    const MailTemplate::Filled plain
        = MailTemplate().fill(QStringLiteral("/x/Avviso scadenza.odt"), client, equipment);
    QCOMPARE(plain.subject, QStringLiteral("Avviso scadenza"));
    QCOMPARE(plain.attachmentName, QStringLiteral("Avviso scadenza.pdf"));
    QVERIFY(plain.body.contains(QStringLiteral("\"Avviso scadenza.pdf\"")));

    // A firm's name ending in a dot gives no double dot before the extension.
    texts.attachmentName = QStringLiteral("//RagioneSociale\\\\");
    // The space at the end goes first and then the dot before it, so "Alfa S.r.l. " becomes "Alfa
    // S.r.l" and then "Alfa S.r.l.pdf". Dots inside the name stay.
    client.RagioneSociale = QStringLiteral("Alfa S.r.l. ");
    QCOMPARE(texts.fill(QStringLiteral("/x/a.odt"), client, equipment).attachmentName,
        QStringLiteral("Alfa S.r.l.pdf"));
}

void TestMailMessage::reportQuotesAndCounts()
{
    DeliveryEntry sent;
    sent.clientId = QStringLiteral("1");
    sent.clientName = QStringLiteral("Rossi, \"Gomme\"");
    sent.address = QStringLiteral("a@b.it, c@d.it");
    sent.state = DeliveryState::sent;
    sent.reply = QStringLiteral("250 2.0.0 Ok");
    sent.messageId = QStringLiteral("x@officina.it");
    sent.time = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7));
    sent.delivery = QStringLiteral("mancata consegna");
    sent.providerId = QStringLiteral("opec21.x");
    sent.deliveryReason = QStringLiteral("c@d.it: Casella piena");
    // Has only an id and a state. Its unset time and texts must come out as empty cells, so that
    // each row keeps its 11 columns.
    DeliveryEntry none;
    none.clientId = QStringLiteral("2");
    none.state = DeliveryState::noAddress;
    const QByteArray csv = DeliveryReport::csv({ sent, none });
    // Cells with a comma or a quote are put in quotes and inner quotes are doubled; the rest stay
    // bare. The delivery date was never set, so an empty cell stands between mancata consegna and
    // opec21.x.
    QCOMPARE(csv,
        QByteArray("cliente,ragione sociale,indirizzo,stato,risposta,message-id,ora,consegna,data "
                   "consegna,identificativo gestore,motivo\r\n"
                   "1,\"Rossi, \"\"Gomme\"\"\",\"a@b.it, c@d.it\",inviato,250 2.0.0 "
                   "Ok,x@officina.it,2026-03-04T09:05:07,mancata consegna,,opec21.x,c@d.it: Casella piena\r\n"
                   "2,,,senza indirizzo,,,,,,,\r\n"));
    QCOMPARE(DeliveryReport::totals({ sent, none }),
        QStringLiteral("Inviati 1, non inviati 0, rifiutati 0, da verificare 0, senza indirizzo 1, "
                       "indirizzo non valido 0"));

    // A cell a spreadsheet would take for a formula is shown as the text it is.
    DeliveryEntry crafted;
    crafted.clientId = QStringLiteral("3");
    crafted.clientName = QStringLiteral("=HYPERLINK(\"http://x\")");
    crafted.address = QStringLiteral("@SUM(1)");
    crafted.reply = QStringLiteral("-2+3");
    crafted.state = DeliveryState::refused;
    // Item 0 is the heading row, and the CR stays because the split is at LF. The apostrophe goes
    // in front of the =, @ or - first, and then the cell is quoted if it needs to be.
    QCOMPARE(DeliveryReport::csv({ crafted }).split('\n').at(1),
        QByteArray("3,\"'=HYPERLINK(\"\"http://x\"\")\",'@SUM(1),rifiutato,'-2+3,,,,,,\r"));

    // A run that only found what went before says so.
    sent.earlier = true;
    // Both entries still have the state sent, but with earlier set they are not counted as sent by
    // this run, so the usual list of totals gives way to this sentence.
    QCOMPARE(DeliveryReport::totals({ sent, sent }),
        QStringLiteral("Nessuna lettera inviata: 2 già inviate in questo invio"));
}

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mail_message.moc"
