/*
 * Turns a letter's fields into the CR LF bytes of one e-mail with a plain-text body and a PDF.
 * build checks the addresses first and cleans the header texts with headerText, then lets GMime
 * assemble the parts, replaces by hand the headers whose text contains "=?", and serialises the
 * whole once. The order matters: cleaning comes before the test for "=?", and the hand-written
 * headers go in after GMime's own setters and before the write. Calls share no state; the result
 * is copied into the returned MailMessage.
 */
#include "platform/mail/MailMessage.h"

#include "platform/mail/GMimeObjects.h"
#include "platform/mail/MailAddress.h"

#include <memory>
#include <mutex>

namespace {

QByteArray utf8(const QString &text)
{
    // Callers pass constData() of this temporary straight to GMime: the pointer dies at the end of
    // that statement and must not be kept.
    return text.toUtf8();
}

// An invalid date means now. The instant goes in as Unix seconds and is then shown at the date's
// own offset: 10:00 at 3600 seconds is 09:00 UTC and comes out as 10:00 +0100. The caller owns the
// result and must unref it.
GDateTime *toGDateTime(const QDateTime &date)
{
    // The Date header carries the sender's offset from UTC, as mail programs write it.
    const QDateTime when = date.isValid() ? date : QDateTime::currentDateTime();
    GTimeZone *zone = g_time_zone_new_offset(when.offsetFromUtc());
    GDateTime *utc = g_date_time_new_from_unix_utc(when.toSecsSinceEpoch());
    GDateTime *local = g_date_time_to_timezone(utc, zone);
    g_date_time_unref(utc);
    g_time_zone_unref(zone);
    return local;
}

GMimeObject *textPart(const QString &body)
{
    GMimeTextPart *part = g_mime_text_part_new_with_subtype("plain");
    QString text = body;
    // Gives the body one kind of line end whichever the caller used; the DOS newline option in
    // build makes them CR LF on writing.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    g_mime_text_part_set_text(part, utf8(text).constData());
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(part);
}

GMimeObject *attachmentPart(const QString &name, const QByteArray &bytes)
{
    GMimePart *part = g_mime_part_new_with_type("application", "pdf");
    Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    // DEFAULT says that the stream holds the plain bytes; the BASE64 set on the part below is what
    // it is encoded to on writing.
    Owned<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    // Sets both the disposition's "filename" and the content type's "name", which is why build
    // replaces both headers when it writes the name by hand.
    g_mime_part_set_filename(part, utf8(name).constData());
    return GMIME_OBJECT(part);
}

// A text a mail reader would decode if written as it is.
bool looksEncoded(const QString &text)
{
    // Wider than a real encoded word: "a=?b" matches too, which only means that it is written by
    // hand and still reads the same.
    return text.contains(QStringLiteral("=?"));
}

// `text` as RFC 2047 encoded words (UTF-8, Q), each of whole characters
// and shorter than the 75 characters a word may have, one a line. Q rather than
// B: readers join adjacent words before decoding, which base64's padding
// does not survive.
QByteArray encodedWords(const QString &text)
{
    // Within 78 characters a line, after a header's name ("Reply-To: ").
    constexpr qsizetype room = 66 - int(sizeof("=?UTF-8?Q?") - 1) - 2; // and "?=" at its end
    QList<QByteArray> words;
    QByteArray word;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one character, so that its four UTF-8 bytes
        // ("=F0=9F=98=80", 12 characters) stay in one word.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length;
        QByteArray encoded;
        for (const char byte : bytes) {
            const auto c = uchar(byte);
            if (c < 0x80 && QChar(c).isLetterOrNumber())
                encoded.append(char(c));
            else if (c == ' ')
                encoded.append('_');
            else
                encoded.append('=').append(QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
        }
        // room is 66 - 10 - 2 = 54, so a word is at most 66 characters long, and 76 after
        // "Reply-To: ". The test comes before appending, so a character that does not fit moves
        // whole to the next word.
        if (word.size() + encoded.size() > room) {
            words.append(word);
            word.clear();
        }
        word.append(encoded);
    }
    words.append(word);
    // Readers drop the line break and blank between two adjacent encoded words, so the pieces join
    // without a gap; a blank of the text itself travels as "_".
    QByteArray result;
    for (const QByteArray &each : std::as_const(words))
        result.append(result.isEmpty() ? "" : "\n ").append("=?UTF-8?Q?" + each + "?=");
    return result;
}

// `name` as an RFC 2231 parameter (UTF-8, percent-encoded), continued over
// lines within 78 characters, each piece of whole characters.
QByteArray extendedParameter(const char *name, const QString &value)
{
    // Leaves space for the rest of the line: " filename*0*=utf-8''" takes 20 characters, so the
    // first piece ends at 70, before the semicolon.
    constexpr qsizetype room = 50;
    // The quote, "*" and "%" are left out because they have a meaning in the parameter's own
    // syntax; they go percent-encoded.
    static const QByteArray plain = "!#$&+-.^_`|~";
    // Starts with one empty piece, so that last() is valid from the first character and an empty
    // value still gives a parameter.
    QList<QByteArray> pieces { QByteArray() };
    for (qsizetype i = 0; i < value.size();) {
        const qsizetype length = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        QByteArray encoded;
        for (const char byte : value.mid(i, length).toUtf8()) {
            const auto c = uchar(byte);
            if (c < 0x80 && (QChar(c).isLetterOrNumber() || plain.contains(char(c))))
                encoded.append(char(c));
            else
                encoded.append('%').append(QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
        }
        i += length;
        if (pieces.last().size() + encoded.size() > room)
            pieces.append(QByteArray());
        pieces.last().append(encoded);
    }
    QByteArray result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        result.append(";\n ").append(name);
        // One piece gives name*=utf-8''a%20b.pdf; several give name*0*=utf-8''..., name*1*=... in
        // order, with the charset on the first alone.
        if (pieces.size() > 1)
            result.append('*').append(QByteArray::number(i));
        result.append("*=").append(i == 0 ? "utf-8''" : "").append(pieces.at(i));
    }
    return result;
}

// Replaces the value GMime wrote for `name` with `value` (starting with its
// blank, lines ending in a bare line feed that the writer turns into CR LF).
void setRawHeader(GMimeObject *object, const char *name, const QByteArray &value)
{
    // Replaces but does not add: a header not yet set is left out, so GMime's setter must have run
    // before.
    GMimeHeader *header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
    if (header)
        g_mime_header_set_raw_value(header, value.constData());
}

// A mailbox header whose display name a reader would decode: the name as
// encoded words, so that it shows as given.
void setRawMailbox(GMimeObject *object, const char *name, const Mailbox &mailbox)
{
    // The address goes on a line of its own, so its length does not add to that of the last
    // encoded word.
    setRawHeader(object, name,
        ' ' + encodedWords(mailbox.name) + "\n <" + MailAddress::toAscii(mailbox.address).toUtf8() + ">\n");
}

} // namespace

// Characters are dropped, not replaced by a blank: "Uno\r\nDue" becomes "UnoDue", so a text cannot
// start a new header line.
QString MailMessage::headerText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        const char16_t code = c.unicode();
        // These codes share the format category with the zero-width joiner that many emoji need,
        // so they are matched by range and not by category.
        const bool bidi = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || bidi)
            continue;
        result.append(c);
    }
    return result.trimmed();
}

MailMessage MailMessage::build(const Content &content, QString *error)
{
    // The message returned has no bytes, so isValid() is false; `error` may be null.
    const auto refuse = [error](const QString &reason) {
        if (error)
            *error = reason;
        return MailMessage();
    };
    const std::optional<Mailbox> parsedFrom = MailAddress::parseMailbox(content.fromAddress);
    if (!parsedFrom)
        return refuse(
            QStringLiteral("Indirizzo del mittente non valido: %1").arg(headerText(content.fromAddress)));
    const Mailbox from { headerText(content.fromName.isEmpty() ? parsedFrom->name : content.fromName),
        parsedFrom->address };
    if (content.to.isEmpty())
        return refuse(QStringLiteral("Nessun destinatario"));
    for (const QString &address : content.to) {
        if (!MailAddress::isMailbox(address))
            return refuse(QStringLiteral("Indirizzo non valido: %1").arg(headerText(address)));
    }
    std::optional<Mailbox> replyTo;
    // A reply address of blanks only counts as none and is not refused.
    if (!content.replyTo.trimmed().isEmpty()) {
        replyTo = MailAddress::parseMailbox(content.replyTo);
        if (!replyTo)
            return refuse(
                QStringLiteral("Indirizzo di risposta non valido: %1").arg(headerText(content.replyTo)));
        replyTo->name = headerText(replyTo->name);
    }
    // Cleaned before looksEncoded sees it: dropping a control character between "=" and "?" can
    // itself form a "=?".
    const QString subject = headerText(content.subject);
    const QString attachmentName = headerText(content.attachmentName);

    GMimeObjects::initialise();
    Owned<GMimeMessage> message(g_mime_message_new(TRUE));
    // The addresses used here have passed the checks above, so toAscii does not come back empty.
    const auto ascii = [](const QString &address) { return utf8(MailAddress::toAscii(address)); };
    g_mime_message_add_mailbox(
        message.get(), GMIME_ADDRESS_TYPE_FROM, utf8(from.name).constData(), ascii(from.address).constData());
    for (const QString &address : content.to)
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, ascii(address).constData());
    if (replyTo)
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO,
            utf8(replyTo->name).constData(), ascii(replyTo->address).constData());
    g_mime_message_set_subject(message.get(), utf8(subject).constData(), "utf-8");

    GDateTime *date = toGDateTime(content.date);
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);

    // Taken from the ASCII form, so that the Message-ID stays ASCII for an international domain.
    const QByteArray domain = utf8(MailAddress::domainOf(MailAddress::toAscii(from.address)));
    char *generated = g_mime_utils_generate_message_id(domain.constData());
    // Copied before g_free releases the generated string; this is the identifier that receipts are
    // later matched by.
    const QString messageId = QString::fromUtf8(generated);
    g_mime_message_set_message_id(message.get(), generated);
    g_free(generated);

    Owned<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    Owned<GMimeObject> text(textPart(content.body));
    Owned<GMimeObject> pdf(attachmentPart(attachmentName, content.attachment));
    // The multipart takes its own reference, so `pdf` is still the very part in the message when
    // its headers are replaced below.
    g_mime_multipart_add(mixed.get(), text.get());
    g_mime_multipart_add(mixed.get(), pdf.get());
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

    // GMime leaves what looks like an encoded word as it is, for the
    // reader to decode: these are written out by hand.
    if (looksEncoded(subject))
        setRawHeader(GMIME_OBJECT(message.get()), "Subject", ' ' + encodedWords(subject) + '\n');
    if (looksEncoded(from.name))
        setRawMailbox(GMIME_OBJECT(message.get()), "From", from);
    if (replyTo && looksEncoded(replyTo->name))
        setRawMailbox(GMIME_OBJECT(message.get()), "Reply-To", *replyTo);
    // Both headers are rewritten in full, type and disposition included, because a raw value
    // replaces all that GMime had there.
    if (looksEncoded(attachmentName)) {
        setRawHeader(
            pdf.get(), "Content-Type", " application/pdf" + extendedParameter("name", attachmentName) + '\n');
        setRawHeader(pdf.get(), "Content-Disposition",
            " attachment" + extendedParameter("filename", attachmentName) + '\n');
    }

    GMimeFormatOptions *options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    Owned<GMimeStream> out(g_mime_stream_mem_new());
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, out.get());
    g_mime_format_options_free(options);
    if (written <= 0)
        return refuse(QStringLiteral("Impossibile comporre il messaggio"));
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));

    MailMessage result;
    // The byte array belongs to the stream, so the bytes are copied while `out` is alive.
    result.m_bytes = QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    result.m_messageId = messageId;
    // Sender and recipients stay as given, international domains included; SMTP commands need them
    // through MailAddress::toAscii.
    result.m_sender = from.address;
    result.m_recipients = content.to;
    return result;
}
