/*
 * Decides whether a stored message is a certified-mail (PEC) receipt or a delivery failure report,
 * and reads out which sent message it concerns. read parses the bytes and sorts them: readPec
 * takes a message with X-Ricevuta and checks it against its daticert.xml, readBounce takes a
 * delivery-status report. A message that is neither gives a default-constructed receipt, while one
 * that looks like a receipt but fails a check gives Unrecognised with the problem in Italian. The
 * GMime parts and header strings used on the way belong to the parsed message, so they are copied
 * into the receipt before it goes.
 */
#include "platform/mail/MailReceipt.h"

#include "platform/mail/GMimeObjects.h"
#include "platform/mail/MailMessage.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <mutex>
#include <pugixml.hpp>

namespace {

// A header as it came, or null when missing.
const char *rawHeader(GMimeObject *object, const char *name)
{
    // The string belongs to the object. A header that is present but empty is not null, and so
    // counts as present.
    return g_mime_object_get_header(object, name);
}

bool hasControlCharacters(const QByteArray &text)
{
    // A tab passes, since folded headers may hold one. The cast matters where char is signed: the
    // byte 0xC3 of an "à" would be negative and count as below 0x20.
    return std::any_of(text.cbegin(), text.cend(),
        [](char c) { return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f; });
}

// "<a@b>" or "a@b" as "a@b"; empty when it is no message identifier.
QString bareMessageId(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('<')) && text.endsWith(QLatin1Char('>')))
        text = text.mid(1, text.size() - 2).trimmed();
    // Printable ASCII without blanks and angle brackets, with an "@" inside: "< a@b >" gives
    // "a@b", while "<a@b" keeps its bracket and gives an empty string, which the callers take as
    // invalid.
    static const QRegularExpression id(
        QStringLiteral("^[\\x21-\\x3b\\x3d\\x3f-\\x7e]+@[\\x21-\\x3b\\x3d\\x3f-\\x7e]+$"));
    return id.match(text).hasMatch() ? text : QString();
}

QByteArray contentOf(GMimePart *part)
{
    // Writing the wrapper out undoes the transfer encoding, so base64 or quoted-printable parts
    // come back as plain bytes. A part without content gives an empty array.
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    Owned<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

// The leaf parts of the message's own multiparts, not those of a message
// it carries (a receipt's copy of the original, postacert.eml).
void collectParts(GMimeObject *object, QList<GMimeObject *> &parts)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        // Nested multiparts are walked in document order. The pointers are borrowed from the
        // message and hold while it lives.
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            collectParts(g_mime_multipart_get_part(multipart, i), parts);
        return;
    }
    parts.append(object);
}

QString contentType(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the media type is not
    // replaced again. Lower case lets callers compare with plain literals.
    return QStringLiteral("%1/%2")
        .arg(QString::fromUtf8(g_mime_content_type_get_media_type(type)),
            QString::fromUtf8(g_mime_content_type_get_media_subtype(type)))
        .toLower();
}

QString text(const pugi::xml_node &node)
{
    // pugixml gives an empty string for a missing element, so an absent field reads as empty and
    // is no error.
    return MailMessage::headerText(QString::fromUtf8(node.child_value()));
}

MailReceipt unrecognised(const QString &problem)
{
    // Starts from a fresh receipt, so that fields filled in before a check failed do not reach the
    // caller.
    MailReceipt receipt;
    receipt.kind = MailReceipt::Kind::Unrecognised;
    receipt.problem = problem;
    return receipt;
}

// daticert.xml into `receipt`; the reason it cannot be read, or empty.
QString readCertificate(const QByteArray &xml, MailReceipt &receipt)
{
    // A document type that declares anything (entities above all, which
    // expand without end in an "XML bomb") is refused; the bare
    // <!DOCTYPE postacert SYSTEM "Postacert.dtd"> of real receipts is
    // passed over, and no DTD is ever loaded.
    const qsizetype doctype = xml.indexOf("<!DOCTYPE");
    // A "[" counts only before the ">" that ends the document type: <!DOCTYPE a [ ... is refused,
    // while the "[" of a later CDATA section is ordinary content. The test runs on the raw bytes,
    // before the parser sees them.
    if (xml.contains("<!ENTITY")
        || (doctype >= 0 && xml.indexOf('[', doctype) >= 0
            && xml.indexOf('[', doctype) < xml.indexOf('>', doctype)))
        return QStringLiteral("daticert.xml dichiara entità o un DTD interno");
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        xml.constData(), size_t(xml.size()), pugi::parse_default & ~pugi::parse_doctype);
    if (!parsed)
        return QStringLiteral("daticert.xml non è XML valido (%1)")
            .arg(QString::fromUtf8(parsed.description()));
    const pugi::xml_node root = document.child("postacert");
    const pugi::xml_node data = root.child("dati");
    // A missing root is a null node whose children are null too, so looking up "dati" before this
    // test does no harm.
    if (!root || !data)
        return QStringLiteral("daticert.xml senza postacert/dati");
    const QString type = MailMessage::headerText(QString::fromUtf8(root.attribute("tipo").value()));
    // readPec must have set receipt.type and receipt.messageId from the headers: the certificate
    // is accepted when both agree with it.
    if (type != receipt.type)
        return QStringLiteral("tipo in daticert.xml (%1) diverso da X-Ricevuta (%2)").arg(type, receipt.type);
    // Both sides have gone through bareMessageId, so angle brackets in one and not in the other
    // make no difference. The comparison is case-sensitive.
    const QString msgid = bareMessageId(QString::fromUtf8(data.child("msgid").child_value()));
    if (msgid.isEmpty() || msgid != receipt.messageId)
        return QStringLiteral("msgid in daticert.xml diverso da X-Riferimento-Message-ID");
    receipt.error = MailMessage::headerText(QString::fromUtf8(root.attribute("errore").value()));
    receipt.recipient = text(data.child("consegna")).toLower();
    receipt.providerId = text(data.child("identificativo"));
    receipt.reason = text(data.child("errore-esteso"));
    const pugi::xml_node when = data.child("data");
    const QString zone = QString::fromUtf8(when.attribute("zona").value()).trimmed();
    QDateTime date
        = QDateTime::fromString(text(when.child("giorno")) + QLatin1Char(' ') + text(when.child("ora")),
            QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    static const QRegularExpression offset(QStringLiteral("^([+-])(\\d\\d)(\\d\\d)$"));
    // "+0130" is (1 * 60 + 30) * 60 = 5400 seconds. The clock time stays and the offset gives it
    // its meaning: 10:15 with "+0200" is 08:15 UTC. Without a readable zone the date stays in
    // local time, and an unreadable date stays invalid without refusing the receipt.
    if (const QRegularExpressionMatch match = offset.match(zone); match.hasMatch() && date.isValid()) {
        const int seconds = (match.captured(2).toInt() * 60 + match.captured(3).toInt()) * 60;
        date.setOffsetFromUtc(match.captured(1) == QLatin1String("-") ? -seconds : seconds);
    }
    receipt.date = date;
    return {};
}

MailReceipt readPec(GMimeMessage *message)
{
    MailReceipt receipt;
    GMimeObject *top = GMIME_OBJECT(message);
    receipt.type = QString::fromUtf8(QByteArray(rawHeader(top, "X-Ricevuta")).trimmed());
    // The comparison is exact, case included; a type outside the list is refused before the body
    // is looked at.
    if (!MailReceipt::pecTypes().contains(receipt.type))
        return unrecognised(
            QStringLiteral("X-Ricevuta non previsto: %1").arg(MailMessage::headerText(receipt.type)));
    receipt.messageId = bareMessageId(QString::fromUtf8(rawHeader(top, "X-Riferimento-Message-ID")));
    if (receipt.messageId.isEmpty())
        return unrecognised(QStringLiteral("X-Riferimento-Message-ID mancante o non valido"));
    QList<GMimeObject *> parts;
    if (GMimeObject *body = g_mime_message_get_mime_part(message))
        collectParts(body, parts);
    QByteArray certificate;
    int certificates = 0;
    for (GMimeObject *part : std::as_const(parts)) {
        // A part may have no file name, and a carried message is no GMimePart; both give null here
        // and are passed over.
        const char *name = GMIME_IS_PART(part) ? g_mime_part_get_filename(GMIME_PART(part)) : nullptr;
        if (name && qstricmp(name, "daticert.xml") == 0) {
            ++certificates;
            certificate = contentOf(GMIME_PART(part));
        }
    }
    // With two certificates nothing would tell which one counts, so exactly one is asked for. One
    // inside the carried original is not counted, as collectParts does not enter carried messages.
    if (certificates != 1)
        return unrecognised(QStringLiteral("daticert.xml mancante o ripetuto"));
    if (const QString problem = readCertificate(certificate, receipt); !problem.isEmpty())
        return unrecognised(problem);
    // Set last, once the certificate has been read without a problem.
    receipt.kind = MailReceipt::Kind::Pec;
    return receipt;
}

// "Name: value" fields of a block of a delivery-status part, names lower case.
QList<QHash<QString, QString>> statusBlocks(const QByteArray &content)
{
    // Starts with one empty block, so that last() is valid from the first line.
    QList<QHash<QString, QString>> blocks(1);
    QString last;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty()) {
            // A new block opens only after one with fields, so several blank lines in a row count
            // as one. A blank line at the end leaves an empty last block, which readBounce skips
            // for want of an action.
            if (!blocks.last().isEmpty())
                blocks.append(QHash<QString, QString>());
            last.clear();
            continue;
        }
        // A line starting with a blank continues the field before it and is joined with a single
        // blank. `last` is cleared between blocks, so a continuation cannot reach back into the
        // previous one.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !last.isEmpty()) {
            blocks.last()[last] += QLatin1Char(' ') + QString::fromUtf8(line.trimmed());
            continue;
        }
        // The first colon splits, so a value may hold more of them; a line without a name before
        // the colon is ignored. A name repeated within a block keeps its last value.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        last = QString::fromLatin1(line.left(colon)).trimmed().toLower();
        blocks.last().insert(last, QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    return blocks;
}

// "rfc822; a@b" as "a@b".
QString addressOf(const QString &field)
{
    const qsizetype semicolon = field.indexOf(QLatin1Char(';'));
    return MailMessage::headerText(field.mid(semicolon + 1))
        .remove(QLatin1Char('<'))
        .remove(QLatin1Char('>'))
        .toLower();
}

MailReceipt readBounce(GMimeMessage *message)
{
    QList<GMimeObject *> parts;
    // read comes here after isDeliveryReport has found a multipart body, so the body is not null.
    collectParts(g_mime_message_get_mime_part(message), parts);
    // The returned message or its headers, and the status of each recipient.
    QByteArray status;
    QString original;
    const auto take = [&](GMimeObject *part) {
        const QString type = contentType(part);
        // The delivery-status types are tested before the general message part at the end: in the
        // other order a status parsed as a message would be taken for the returned mail.
        if (type == QLatin1String("message/delivery-status") && GMIME_IS_PART(part))
            status = contentOf(GMIME_PART(part));
        else if (type == QLatin1String("message/delivery-status") && GMIME_IS_MESSAGE_PART(part)) {
            // Some GMime versions read the status fields as a message of headers.
            GMimeMessage *fields = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
            if (fields) {
                char *headers = g_mime_object_get_headers(GMIME_OBJECT(fields), nullptr);
                // The assignment copies the text, which GMime allocated for the caller and which
                // is freed next.
                status = headers;
                g_free(headers);
            }
        } else if (type == QLatin1String("text/rfc822-headers") && GMIME_IS_PART(part)) {
            const QByteArray headers = contentOf(GMIME_PART(part));
            // The blanks allowed after the colon include a line break, so an identifier folded
            // onto the next line is found too.
            static const QRegularExpression id(QStringLiteral("(?im)^message-id:\\s*(<[^>\\r\\n]*>)"));
            if (const QRegularExpressionMatch match = id.match(QString::fromUtf8(headers)); match.hasMatch())
                original = bareMessageId(match.captured(1));
        } else if (GMIME_IS_MESSAGE_PART(part)) {
            if (GMimeMessage *returned = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)))
                original = bareMessageId(QString::fromUtf8(g_mime_message_get_message_id(returned)));
        }
    };
    for (GMimeObject *part : std::as_const(parts))
        take(part);
    if (status.isEmpty())
        return unrecognised(QStringLiteral("rapporto di consegna senza message/delivery-status"));
    // Without the original's identifier the failure could not be tied to a sent message.
    if (original.isEmpty())
        return unrecognised(QStringLiteral("rapporto di consegna senza il Message-ID del messaggio"));
    MailReceipt receipt;
    receipt.messageId = original;
    const QList<QHash<QString, QString>> blocks = statusBlocks(status);
    // The first block is the message's, each one after it a recipient's.
    for (qsizetype i = 1; i < blocks.size(); ++i) {
        const QHash<QString, QString> &block = blocks.at(i);
        // A missing action reads as empty and is skipped like "delayed" or "delivered".
        if (block.value(QStringLiteral("action")).toLower() != QLatin1String("failed"))
            continue;
        const QString recipient = addressOf(block.value(QStringLiteral("final-recipient")));
        if (recipient.isEmpty())
            continue;
        const QString code = MailMessage::headerText(block.value(QStringLiteral("status")));
        // "smtp; 550 5.1.1 ...": the server's words after the type.
        const QString diagnostic = MailMessage::headerText(
            block.value(QStringLiteral("diagnostic-code")).section(QLatin1Char(';'), 1));
        // section() keeps what follows the first semicolon, later ones included; when that is
        // empty, the status code stands in as the reason.
        receipt.failures.append({ recipient, code, diagnostic.isEmpty() ? code : diagnostic });
    }
    if (receipt.failures.isEmpty())
        return {}; // delayed, relayed, delivered: nothing final to say
    receipt.kind = MailReceipt::Kind::Bounce;
    return receipt;
}

// Whether a message it carries (an envelope's postacert.eml) is a receipt.
bool carriesReceipt(GMimeMessage *message)
{
    QList<GMimeObject *> parts;
    if (GMimeObject *body = g_mime_message_get_mime_part(message))
        collectParts(body, parts);
    // The envelope's own headers are not looked at here; read tests those itself.
    return std::any_of(parts.cbegin(), parts.cend(), [](GMimeObject *part) {
        if (!GMIME_IS_MESSAGE_PART(part))
            return false;
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        return inner && rawHeader(GMIME_OBJECT(inner), "X-Ricevuta");
    });
}

bool isDeliveryReport(GMimeMessage *message)
{
    GMimeObject *body = g_mime_message_get_mime_part(message);
    // readBounce relies on this: it collects the parts of the body without testing it again.
    if (!body || !GMIME_IS_MULTIPART(body))
        return false;
    GMimeContentType *type = g_mime_object_get_content_type(body);
    const char *report = g_mime_content_type_get_parameter(type, "report-type");
    return g_mime_content_type_is_type(type, "multipart", "report") && report
        && qstricmp(report, "delivery-status") == 0;
}

} // namespace

const QStringList &MailReceipt::pecTypes()
{
    // Built once on first use and kept until the program ends, so the reference returned stays
    // valid.
    static const QStringList types { QStringLiteral("accettazione"), QStringLiteral("non-accettazione"),
        QStringLiteral("presa-in-carico"), QStringLiteral("avvenuta-consegna"),
        QStringLiteral("errore-consegna"), QStringLiteral("preavviso-errore-consegna"),
        QStringLiteral("rilevazione-virus") };
    return types;
}

bool MailReceipt::claimsReceipt(const QByteArray &header)
{
    GMimeObjects::initialise();
    // The parser needs the blank line that ends a header. One added after an existing line end
    // only puts empty lines in the body.
    const QByteArray whole = header.endsWith("\r\n\r\n") ? header : header + "\r\n\r\n";
    Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(whole.constData(), size_t(whole.size())));
    Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return false;
    GMimeObject *top = GMIME_OBJECT(message.get());
    GMimeContentType *type = g_mime_object_get_content_type(top);
    // A looser test than read's: X-Ricevuta with whatever value is enough, and the value is not
    // checked.
    return rawHeader(top, "X-Ricevuta") || (type && g_mime_content_type_is_type(type, "multipart", "report"));
}

MailReceipt MailReceipt::read(const QByteArray &bytes)
{
    GMimeObjects::initialise();
    Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return {};
    GMimeObject *top = GMIME_OBJECT(message.get());
    const char *ricevuta = rawHeader(top, "X-Ricevuta");
    // A person's forward, or a forgery, comes inside a transport envelope;
    // the provider's own receipts never do.
    if (rawHeader(top, "X-Trasporto")) {
        // The envelope test comes first, so X-Ricevuta on the envelope itself does not lead to
        // readPec. An envelope without a receipt is ordinary mail and gives a default receipt.
        if (ricevuta || carriesReceipt(message.get()))
            return unrecognised(QStringLiteral("ricevuta dentro una busta di trasporto (X-Trasporto)"));
        return {};
    }
    if (!ricevuta && !isDeliveryReport(message.get()))
        return {};
    // The headers a receipt is read by, as they came: a control character
    // there is no provider's.
    for (const char *name : { "X-Ricevuta", "X-Riferimento-Message-ID", "From", "Subject", "Message-ID" }) {
        const char *raw = rawHeader(top, name);
        // A missing header is passed over here; readPec and readBounce refuse what they cannot do
        // without.
        if (raw && hasControlCharacters(QByteArray(raw)))
            return unrecognised(
                QStringLiteral("caratteri di controllo nell'intestazione %1").arg(QLatin1String(name)));
    }
    // X-Ricevuta decides: a message that has it and is also a delivery report is read as a PEC
    // receipt.
    return ricevuta ? readPec(message.get()) : readBounce(message.get());
}
