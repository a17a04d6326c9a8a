/*
 * Builds a complete MIME message with GMime and keeps it as bytes together with its envelope data.
 * build validates the addresses, fills in the headers, joins a text part and a PDF part under
 * multipart/mixed, and writes the whole into a memory stream. Only after that succeeds is a
 * MailMessage filled; a failure returns an empty one, which isValid reports as false. The helpers
 * return references that build has to release.
 */
#include "platform/mail/MailMessage.h"

#include "platform/mail/MailAddress.h"

#include <gmime/gmime.h>
#include <memory>
#include <mutex>

namespace {

void initialiseGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Lets unique_ptr drop one GObject reference at the end of its scope. Objects that GMime has
// referenced itself live on after that.
struct GObjectDeleter
{
    void operator()(void *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using Owned = std::unique_ptr<T, GObjectDeleter>;

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// Returns a new reference that the caller must unref. An invalid date is replaced by the current
// time. For 12:00 UTC at an offset of 7200 seconds the result reads 14:00 +0200, the same instant.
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

// Returns an owned part. "a\r\nb" is first reduced to "a\nb", so that bodies with either line end
// are encoded alike; the output format in build sets the final CR LF.
GMimeObject *textPart(const QString &body)
{
    GMimeTextPart *part = g_mime_text_part_new_with_subtype("plain");
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    g_mime_text_part_set_text(part, utf8(text).constData());
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(part);
}

GMimeObject *attachmentPart(const QString &name, const QByteArray &bytes)
{
    GMimePart *part = g_mime_part_new_with_type("application", "pdf");
    // GMime copies the buffer into the stream, so `bytes` need not outlive this call.
    Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    // The default encoding declares the stream's content as raw bytes. The base64 set below is
    // applied when the message is written.
    Owned<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    g_mime_part_set_filename(part, utf8(name).constData());
    return GMIME_OBJECT(part);
}

} // namespace

// Removes characters instead of replacing them, so "Rossi\r\nBcc: x" becomes "RossiBcc: x" and
// cannot begin a header line of its own. Tabs go too, and the trimming comes last, so blanks laid
// bare by a removal are also cut.
QString MailMessage::headerText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            continue;
        result.append(c);
    }
    return result.trimmed();
}

MailMessage MailMessage::build(const Content &content, QString *error)
{
    // `error` may be null; the reason is then lost, but the returned message is still invalid.
    const auto refuse = [error](const QString &reason) {
        if (error)
            *error = reason;
        return MailMessage();
    };
    // All address checks come before GMime is used, so these early returns have nothing to
    // release. The rejected text passes through headerText because it may contain control
    // characters.
    if (!MailAddress::isMailbox(content.fromAddress))
        return refuse(
            QStringLiteral("Indirizzo del mittente non valido: %1").arg(headerText(content.fromAddress)));
    if (content.to.isEmpty())
        return refuse(QStringLiteral("Nessun destinatario"));
    for (const QString &address : content.to) {
        if (!MailAddress::isMailbox(address))
            return refuse(QStringLiteral("Indirizzo non valido: %1").arg(headerText(address)));
    }
    if (!content.replyTo.isEmpty() && !MailAddress::isMailbox(content.replyTo))
        return refuse(
            QStringLiteral("Indirizzo di risposta non valido: %1").arg(headerText(content.replyTo)));

    initialiseGMime();
    Owned<GMimeMessage> message(g_mime_message_new(TRUE));
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM,
        utf8(headerText(content.fromName)).constData(), utf8(content.fromAddress).constData());
    for (const QString &address : content.to)
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, utf8(address).constData());
    if (!content.replyTo.isEmpty())
        g_mime_message_add_mailbox(
            message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, nullptr, utf8(content.replyTo).constData());
    g_mime_message_set_subject(message.get(), utf8(headerText(content.subject)).constData(), "utf-8");

    GDateTime *date = toGDateTime(content.date);
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);

    // The sender passed isMailbox above, so the domain cannot be empty here.
    const QByteArray domain = utf8(MailAddress::domainOf(content.fromAddress));
    char *generated = g_mime_utils_generate_message_id(domain.constData());
    const QString messageId = QString::fromUtf8(generated);
    // The string belongs to this function and is freed after its last use; messageId already holds
    // a copy.
    g_mime_message_set_message_id(message.get(), generated);
    g_free(generated);

    Owned<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    Owned<GMimeObject> text(textPart(content.body));
    Owned<GMimeObject> pdf(attachmentPart(headerText(content.attachmentName), content.attachment));
    // The multipart takes its own reference to each part, while `text` and `pdf` release theirs on
    // return. The order of the two calls is the order in the message.
    g_mime_multipart_add(mixed.get(), text.get());
    g_mime_multipart_add(mixed.get(), pdf.get());
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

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
    // The byte array belongs to the stream, so its content is copied before `out` goes out of
    // scope.
    result.m_bytes = QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    result.m_messageId = messageId;
    // Sender and recipients are kept exactly as validated, for use apart from the headers.
    result.m_sender = content.fromAddress;
    result.m_recipients = content.to;
    return result;
}
