/*
 * Holds an IMAP conversation over a raw connection: open() logs in and examines the folder, then
 * readAfter() lists the sizes of newer messages and fetches them in batches. Both go through
 * command(), which sends one tagged line and reads responses until the tagged one arrives. Bytes
 * received beyond the current response stay in m_buffer for the next read, so everything read must
 * pass through it. readAfter() refuses to run until an open() has succeeded.
 */
#include "platform/mail/ImapFolder.h"

#include "platform/core/Logging.h"
#include "platform/mail/CurlSession.h"

#include <QMap>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {

// A line of text from the server longer than this is no IMAP a folder
// needs: the read stops rather than gather it.
constexpr qsizetype longestLine = 1 << 20;
// Messages fetched with one command, and the bytes they may add up to.
constexpr qsizetype messagesAtOnce = 50;
constexpr qint64 bytesAtOnce = 16 << 20;
// Of a message too large to fetch, its header, to tell what it is.
constexpr qint64 largestHeader = 64 << 10;

// The folder's name as an IMAP quoted string, or empty when it cannot be
// one (control characters; names beyond ASCII would need modified UTF-7).
QByteArray quotedMailbox(const QString &url)
{
    // Percent escapes are decoded, all leading slashes dropped, and an empty path means INBOX:
    // /Posta%20A becomes "Posta A", quotes included.
    QString name = QUrl(url).path(QUrl::FullyDecoded);
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("INBOX");
    QByteArray quoted = "\"";
    for (const QChar c : name) {
        // CR and LF are refused here too, so a name cannot end the command line early and start
        // another command.
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return {};
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        quoted += char(c.unicode());
    }
    return quoted + '"';
}

// The first number after `name` and a blank, or 0 when there is none or it overflows. The blank
// keeps UID from matching UIDVALIDITY, the \b from matching the tail of a longer word.
quint64 numberAfter(const QByteArray &text, const char *name)
{
    const QRegularExpression pattern(
        QStringLiteral("\\b%1 (\\d+)").arg(QRegularExpression::escape(QLatin1String(name))));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

QByteArray uidSet(const QList<quint32> &uids)
{
    QByteArrayList numbers;
    for (const quint32 uid : uids)
        numbers.append(QByteArray::number(uid));
    return numbers.join(',');
}

} // namespace

ImapFolder::ImapFolder(const MailServer &server)
    : m_server(server)
    , m_session(std::make_unique<CurlSession>(server, CurlSession::Protocol::Imap))
{
}

// Defined here, where CurlSession is a complete type: the header only declares it, and unique_ptr
// needs the whole class to delete it.
ImapFolder::~ImapFolder() = default;

// Waits until the buffer holds at least `bytes`; any surplus stays for the next response. The time
// limit applies to each receive, not to the whole.
bool ImapFolder::fill(qsizetype bytes)
{
    while (m_buffer.size() < bytes) {
        if (!m_session->receiveRaw(m_buffer, m_waitMs))
            return false;
    }
    return true;
}

bool ImapFolder::readResponse(Response &response, qint64 largestLiteral)
{
    response = {};
    for (;;) {
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n")) < 0) {
            if (m_buffer.size() > longestLine || !m_session->receiveRaw(m_buffer, m_waitMs))
                return false;
        }
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        // A literal's bytes never enter the text, so numberAfter() cannot pick a number out of a
        // message's body. For "* 3 FETCH (UID 7 BODY[] {5}", five bytes and ")", the text is the
        // two pieces joined and `literals` has one item.
        response.text += line;
        // "{1234}" at the end: that many bytes follow, then the line goes on.
        static const QRegularExpression literalMark(QStringLiteral("\\{(\\d{1,12})\\}$"));
        const QRegularExpressionMatch literal = literalMark.match(QString::fromLatin1(line));
        if (!literal.hasMatch())
            return true;
        const qint64 size = literal.captured(1).toLongLong();
        // The announced size is checked before waiting for the bytes; with a limit of 0 only an
        // empty literal passes.
        if (size > largestLiteral || !fill(qsizetype(size)))
            return false;
        response.literals.append(m_buffer.left(qsizetype(size)));
        m_buffer.remove(0, qsizetype(size));
    }
}

// The callback runs as responses arrive, before the final status is known, so it may have been
// called even when the result is false.
bool ImapFolder::command(const QByteArray &text, qint64 largestLiteral,
    const std::function<void(const Response &)> &untagged, QString *error)
{
    const QByteArray tag = "p" + QByteArray::number(++m_tag);
    if (!m_session->sendRaw(tag + ' ' + text + "\r\n", m_waitMs)) {
        *error = QStringLiteral("Il server della cartella ricevute non risponde");
        return false;
    }
    Response response;
    for (;;) {
        if (!readResponse(response, largestLiteral)) {
            *error = QStringLiteral(
                "Il server della cartella ricevute non risponde o risponde in modo non valido");
            return false;
        }
        if (response.text.startsWith(tag + ' '))
            break;
        if (response.text.startsWith("* BYE")) {
            *error = QStringLiteral("Il server ha chiuso la connessione: %1")
                         .arg(QString::fromUtf8(response.text.mid(6)).left(200));
            return false;
        }
        if (response.text.startsWith("* "))
            untagged(response);
    }
    const QByteArray status = response.text.mid(tag.size() + 1);
    if (status.startsWith("OK"))
        return true;
    *error = QString::fromUtf8(status).left(200);
    return false;
}

bool ImapFolder::open(quint32 *uidValidity, QString *error)
{
    const QByteArray mailbox = quotedMailbox(m_server.url);
    if (mailbox.isEmpty()) {
        *error = QStringLiteral("Nome della cartella ricevute non valido: %1 (solo caratteri ASCII)")
                     .arg(m_server.url);
        return false;
    }
    const SendOutcome connected = m_session->openRaw();
    if (!connected.accepted()) {
        *error = QStringLiteral("Impossibile leggere la cartella ricevute: %1").arg(connected.reply);
        return false;
    }
    // Bytes left from an earlier connection would be read as the answer to EXAMINE.
    m_buffer.clear();
    quint64 validity = 0;
    QString refusal;
    // Read only: the server itself then sets no flag, whatever is fetched.
    if (!command(
            "EXAMINE " + mailbox, 0,
            [&validity](const Response &response) {
                if (const quint64 found = numberAfter(response.text, "UIDVALIDITY"))
                    validity = found;
            },
            &refusal)) {
        *error = QStringLiteral("Cartella ricevute non trovata o non leggibile sul server: %1 (%2)")
                     .arg(m_server.url, refusal);
        return false;
    }
    // UIDVALIDITY is a nonzero 32-bit number; the upper bound keeps the cast below from cutting
    // it.
    if (validity == 0 || validity > 0xffffffffu) {
        *error = QStringLiteral("Il server non indica l'UIDVALIDITY della cartella ricevute");
        return false;
    }
    *uidValidity = quint32(validity);
    m_open = true;
    return true;
}

bool ImapFolder::readAfter(
    quint32 afterUid, qint64 largestBytes, const std::function<void(const Message &)> &take, QString *error)
{
    if (!m_open) {
        *error = QStringLiteral("Cartella ricevute non aperta");
        return false;
    }
    // No UID can be higher, and afterUid + 1 would wrap to 0.
    if (afterUid == 0xffffffffu)
        return true;
    // "N:*" names the last message even when its UID is below N: those are skipped.
    QMap<quint32, qint64> sizes;
    if (!command(
            "UID FETCH " + QByteArray::number(afterUid + 1) + ":* (UID RFC822.SIZE)", 0,
            [&sizes, afterUid](const Response &response) {
                // With afterUid 40 and a last message 40, 41:* still returns 40, which the test
                // below drops. The map sorts by UID and keeps one entry for a repeated one; a
                // missing size counts as 0.
                const quint64 uid = numberAfter(response.text, "UID");
                if (response.text.contains(" FETCH (") && uid > afterUid && uid <= 0xffffffffu)
                    sizes.insert(quint32(uid), qint64(numberAfter(response.text, "RFC822.SIZE")));
            },
            error))
        return false;
    qCDebug(lcMail) << "receipts folder:" << sizes.size() << "new messages after UID" << afterUid;

    QList<quint32> batch;
    qint64 batchBytes = 0;
    // Fetches and hands over what has been gathered, then empties it; an empty batch sends
    // nothing, as UID FETCH needs at least one number. Messages reach take() only once the whole
    // command has ended with OK.
    const auto fetchBatch = [&]() {
        if (batch.isEmpty())
            return true;
        QMap<quint32, QByteArray> fetched;
        const bool done = command(
            "UID FETCH " + uidSet(batch) + " (UID BODY.PEEK[])", largestBytes,
            [&fetched](const Response &response) {
                const quint64 uid = numberAfter(response.text, "UID");
                // Untagged FETCH responses without a body, such as a flag change, carry no literal
                // and are passed over.
                if (uid > 0 && uid <= 0xffffffffu && response.literals.size() == 1)
                    fetched.insert(quint32(uid), response.literals.first());
            },
            error);
        if (!done)
            return false;
        for (const quint32 uid : std::as_const(batch)) {
            // A message gone between the two commands has nothing to hand over.
            if (fetched.contains(uid))
                take({ uid, sizes.value(uid), fetched.value(uid), {} });
        }
        batch.clear();
        batchBytes = 0;
        return true;
    };
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        if (it.value() > largestBytes) {
            // The smaller messages still waiting have lower UIDs: they go first, so that take()
            // sees UIDs in rising order.
            if (!fetchBatch())
                return false;
            QByteArray header;
            if (!command(
                    "UID FETCH " + QByteArray::number(it.key()) + " (UID BODY.PEEK[HEADER]<0."
                        + QByteArray::number(largestHeader) + ">)",
                    largestHeader,
                    [&header](const Response &response) {
                        if (response.literals.size() == 1)
                            header = response.literals.first();
                    },
                    error))
                return false;
            take({ it.key(), it.value(), {}, header });
            continue;
        }
        // The total is tested before adding: with 10 MiB waiting, 7 MiB more would exceed 16 MiB,
        // so the 10 go first. A message above 16 MiB but within largestBytes is fetched alone.
        if (batch.size() >= messagesAtOnce || batchBytes + it.value() > bytesAtOnce) {
            if (!fetchBatch())
                return false;
        }
        batch.append(it.key());
        batchBytes += it.value();
    }
    return fetchBatch();
}
