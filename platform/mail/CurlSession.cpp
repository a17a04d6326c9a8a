#include "platform/mail/CurlSession.h"

#include "platform/core/Logging.h"
#include "platform/mail/LoopbackHost.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/MailMessage.h"

#include <QStringList>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>
#include <poll.h>

namespace {

constexpr long connectSeconds = 30;
constexpr long replySeconds = 120;

// curl's global set-up has to happen before the first handle is created; call_once keeps it to one
// run even when sessions are constructed on several threads.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Groups the curl results that perform reports as a TLS failure. CURLE_USE_SSL_FAILED is among
// them but gets its own wording there.
bool isTlsError(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

const char *kindName(SendOutcome::Kind kind)
{
    using Kind = SendOutcome::Kind;
    switch (kind) {
    case Kind::Accepted:
        return "accepted";
    case Kind::Temporary:
        return "temporary";
    case Kind::Dropped:
        return "dropped";
    case Kind::InDoubt:
        return "in doubt";
    case Kind::Refused:
        return "refused";
    case Kind::Unreachable:
        return "unreachable";
    case Kind::LoginRefused:
        return "login refused";
    case Kind::TlsFailure:
        return "TLS failure";
    case Kind::Unusable:
        return "unusable";
    }
    return "?";
}

} // namespace

CurlSession::CurlSession(const MailServer &server, Protocol protocol)
    : m_server(server)
    , m_protocol(protocol)
{
    initialiseCurl();
    const QUrl url(server.url);
    const QString scheme = url.scheme().toLower();
    const QString plain = protocol == Protocol::Smtp ? QStringLiteral("smtp") : QStringLiteral("imap");
    const QString secure = plain + QLatin1Char('s');
    if (!url.isValid() || url.host().isEmpty() || (scheme != plain && scheme != secure)) {
        m_refusal = QStringLiteral(
            "Indirizzo del server non valido: \"%1\" (atteso %2://server:porta o %3://server:porta)")
                        .arg(server.url, secure, plain);
        return;
    }
    if (!url.userName().isEmpty() || !url.password().isEmpty()) {
        m_refusal = QStringLiteral("L'indirizzo del server non può contenere utente o password");
        return;
    }
    // Plain text only to this machine; STARTTLS to anything else is required.
    m_requireTls = !isLoopbackHost(url.host());
    m_handle = curl_easy_init();
    if (!m_handle)
        m_refusal = QStringLiteral("Impossibile preparare la connessione al server di posta");
}

CurlSession::~CurlSession()
{
    // Cleanup may close the connection and call onDebug once more. The members it writes to are
    // still alive here, as they are destroyed after this body.
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

void CurlSession::configure(CURL *handle)
{
    curl_easy_setopt(handle, CURLOPT_URL, m_server.url.toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(
        handle, CURLOPT_PROTOCOLS_STR, m_protocol == Protocol::Smtp ? "smtp,smtps" : "imap,imaps");
    curl_easy_setopt(handle, CURLOPT_USE_SSL, m_requireTls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's certificates stay trusted beside a CA file of one's own.
    curl_easy_setopt(handle, CURLOPT_CAPATH, "/etc/ssl/certs");
    if (!m_server.caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_server.caFile.toLocal8Bit().constData());
    if (!m_server.user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_server.user.toUtf8().constData());
        if (m_server.token)
            curl_easy_setopt(handle, CURLOPT_XOAUTH2_BEARER, m_bearer.constData());
        else
            curl_easy_setopt(handle, CURLOPT_PASSWORD, m_server.password.toUtf8().constData());
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, replySeconds);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &CurlSession::onDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
}

void CurlSession::clearExchange()
{
    m_reply.clear();
    m_refusalReply.clear();
    m_pendingReply.clear();
    m_code = 0;
    m_stage = Stage::Opening;
    m_rcpt = -1;
    m_refusedRcpt = -1;
    m_refusedRecipients.clear();
    m_allRead = false;
    m_repliedAfterData = false;
    m_errorText[0] = '\0';
}

void CurlSession::readCommand(const char *data, size_t size)
{
    // Only the verb: the rest of a command (an AUTH line above all) is
    // never read.
    const auto starts = [data, size](const char *verb) {
        const size_t length = qstrlen(verb);
        return size >= length && qstrnicmp(data, verb, length) == 0;
    };
    if (starts("EHLO ") || starts("HELO ")) {
        // A new connection, or one just made secure: what it announces counts.
        m_sizeLimit = 0;
        m_stage = Stage::Opening;
    } else if (starts("MAIL FROM:")) {
        m_stage = Stage::MailFrom;
    } else if (starts("RCPT TO:")) {
        m_stage = Stage::RcptTo;
        ++m_rcpt;
    } else if (starts("DATA")) {
        m_stage = Stage::Data;
    }
}

void CurlSession::readLine(const QByteArray &line)
{
    m_reply = QString::fromUtf8(line);
    bool isCode = false;
    const int code = line.left(3).toInt(&isCode);
    if (m_protocol == Protocol::Imap) {
        // The first refusal is the one that counts: a LOGOUT may follow it.
        const bool refusal = (line.contains(" NO ") || line.contains(" BAD ")) && !line.startsWith('*');
        if (refusal && m_refusalReply.isEmpty())
            m_refusalReply = m_reply;
        return;
    }
    if (m_allRead)
        m_repliedAfterData = true;
    // "250-SIZE 10240000" among the EHLO lines; a SIZE without a number sets no limit.
    if (isCode && code == 250 && line.size() > 4 && line.mid(4).toUpper().startsWith("SIZE")) {
        const QByteArray value = line.mid(8).trimmed();
        m_sizeLimit = value.isEmpty() ? 0 : std::max<qint64>(value.toLongLong(), 0);
    }
    if (!isCode || code < 400)
        return;
    if (m_stage == Stage::RcptTo && m_rcpt >= 0 && m_rcpt < m_recipients.size()) {
        // One refusal a recipient: a reply of several lines is one answer.
        if (m_refusedRcpt != m_rcpt)
            m_refusedRecipients.append({ m_recipients.at(m_rcpt), m_reply });
        m_refusedRcpt = m_rcpt;
        return;
    }
    // The first refusal is the one that counts: a QUIT may follow it.
    if (m_refusalReply.isEmpty()) {
        m_refusalReply = m_reply;
        m_code = code;
    }
}

int CurlSession::onDebug(CURL *, int type, char *data, size_t size, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    if (type == CURLINFO_HEADER_OUT && session->m_protocol == Protocol::Smtp)
        session->readCommand(data, size);
    if (type != CURLINFO_HEADER_IN)
        return 0;
    session->m_pendingReply.append(data, qsizetype(size));
    qsizetype end;
    while ((end = session->m_pendingReply.indexOf('\n')) >= 0) {
        const QByteArray line = session->m_pendingReply.left(end).trimmed();
        session->m_pendingReply.remove(0, end + 1);
        if (!line.isEmpty())
            session->readLine(line);
    }
    return 0;
}

size_t CurlSession::onRead(char *buffer, size_t size, size_t count, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = session->m_upload.size() - session->m_uploaded;
    const qsizetype taken = std::min(room, left);
    memcpy(buffer, session->m_upload.constData() + session->m_uploaded, size_t(taken));
    session->m_uploaded += taken;
    // From here on curl needs nothing more of us to finish the message.
    if (session->m_uploaded == session->m_upload.size())
        session->m_allRead = true;
    return size_t(taken);
}

SendOutcome CurlSession::performLoggedIn(CURL *handle)
{
    if (!m_server.token)
        return perform(handle);
    QString error;
    std::optional<QString> token = m_server.token->token(&error);
    if (!token)
        return { SendOutcome::Kind::LoginRefused, 0, error };
    m_bearer = token->toUtf8();
    curl_easy_setopt(handle, CURLOPT_XOAUTH2_BEARER, m_bearer.constData());
    SendOutcome outcome = perform(handle);
    // A token refused at the login (expired, revoked) is renewed once; the
    // login comes before anything of the message, so nothing goes twice.
    if (outcome.kind != SendOutcome::Kind::LoginRefused || m_stage != Stage::Opening)
        return outcome;
    qCDebug(lcMail) << "token refused at login, renewing it once";
    token = m_server.token->renewed(*token, &error);
    if (!token)
        return { SendOutcome::Kind::LoginRefused, outcome.code, error };
    m_bearer = token->toUtf8();
    curl_easy_setopt(handle, CURLOPT_XOAUTH2_BEARER, m_bearer.constData());
    m_uploaded = 0;
    return perform(handle);
}

SendOutcome CurlSession::perform(CURL *handle)
{
    clearExchange();
    const CURLcode result = curl_easy_perform(handle);
    long connections = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connections);
    if (connections > 0)
        qCDebug(lcMail) << "connected to" << QUrl(m_server.url).host() << "port" << QUrl(m_server.url).port()
                        << "SIZE" << m_sizeLimit;
    m_timedOut = result == CURLE_OPERATION_TIMEDOUT;
    SendOutcome outcome = classify(result);
    outcome.timedOut = m_timedOut;
    outcome.refusedRecipients = m_refusedRecipients;
    return outcome;
}

SendOutcome CurlSession::classify(int curlCode)
{
    const auto result = CURLcode(curlCode);
    const QString curlText = QString::fromUtf8(m_errorText[0] ? m_errorText : curl_easy_strerror(result));
    const QString reply = !m_refusalReply.isEmpty() ? m_refusalReply : m_reply.isEmpty() ? curlText : m_reply;
    using Kind = SendOutcome::Kind;
    const bool smtp = m_protocol == Protocol::Smtp;
    if (result == CURLE_OK)
        return { Kind::Accepted, m_reply.left(3).toInt(), m_reply };
    // 530: the server wants a login it did not get; 535: it refused the one it got.
    if (result == CURLE_LOGIN_DENIED || (smtp && (m_code == 530 || m_code == 535)))
        return { Kind::LoginRefused, m_code, QStringLiteral("accesso rifiutato dal server (%1)").arg(reply) };
    if (isTlsError(result))
        return { Kind::TlsFailure, m_code,
            result == CURLE_USE_SSL_FAILED
                ? QStringLiteral("il server non offre una connessione cifrata (STARTTLS)")
                : QStringLiteral("connessione cifrata non riuscita o certificato non attendibile (%1)")
                      .arg(curlText) };
    // Everything went, the final dot after it, and no answer came back. A
    // failure to send means the end did not leave this machine.
    if (smtp && m_allRead && !m_repliedAfterData && result != CURLE_SEND_ERROR) {
        qCDebug(lcMail) << "in doubt: no reply after the message data," << curlText;
        return { Kind::InDoubt, 0,
            QStringLiteral("nessuna risposta del server dopo l'invio del messaggio (%1)").arg(curlText) };
    }
    if (smtp && m_code >= 500 && m_code < 600)
        return { Kind::Refused, m_code, reply };
    if (smtp && m_code >= 400 && m_code < 500)
        return { Kind::Temporary, m_code, reply };
    if (smtp && !m_refusedRecipients.isEmpty()) {
        // No recipient taken: a recipient the server may take later makes it worth another try.
        for (const SendOutcome::Refusal &refusal : std::as_const(m_refusedRecipients)) {
            if (refusal.reply.startsWith(QLatin1Char('4')))
                return { Kind::Temporary, refusal.reply.left(3).toInt(), refusal.reply };
        }
        if (m_refusedRecipients.size() == m_recipients.size())
            return { Kind::Refused, m_refusedRecipients.first().reply.left(3).toInt(),
                m_refusedRecipients.first().reply };
    }
    if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST
        || (result == CURLE_OPERATION_TIMEDOUT && m_reply.isEmpty()))
        return { Kind::Unreachable, m_code, QStringLiteral("server non raggiungibile (%1)").arg(curlText) };
    if (!smtp && !m_refusalReply.isEmpty())
        return { Kind::Refused, 0, reply };
    if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL)
        return { Kind::Unusable, m_code, curlText };
    return { Kind::Dropped, m_code, QStringLiteral("connessione interrotta (%1)").arg(curlText) };
}

SendOutcome CurlSession::upload(const QByteArray &data, const QString &sender, const QStringList &recipients)
{
    if (!m_refusal.isEmpty())
        return { SendOutcome::Kind::Unusable, 0, m_refusal };
    curl_slist *rcpt = nullptr;
    QByteArray from;
    if (m_protocol == Protocol::Smtp) {
        // What reaches the SMTP commands is a mailbox in ASCII, nothing else.
        from = MailAddress::toAscii(sender).toUtf8();
        if (from.isEmpty())
            return {
                SendOutcome::Kind::Refused, 0,
                QStringLiteral("indirizzo del mittente non valido: %1").arg(MailMessage::headerText(sender))
            };
        if (recipients.isEmpty())
            return { SendOutcome::Kind::Refused, 0, QStringLiteral("nessun destinatario") };
        for (const QString &recipient : recipients) {
            const QByteArray ascii = MailAddress::toAscii(recipient).toUtf8();
            if (ascii.isEmpty()) {
                curl_slist_free_all(rcpt);
                return { SendOutcome::Kind::Refused, 0,
                    QStringLiteral("indirizzo non valido: %1").arg(MailMessage::headerText(recipient)) };
            }
            rcpt = curl_slist_append(rcpt, ('<' + ascii + '>').constData());
        }
        from = '<' + from + '>';
    }
    CURL *handle = m_handle;
    curl_easy_reset(handle); // keeps the open connection
    configure(handle);
    m_upload = data;
    m_uploaded = 0;
    m_recipients = recipients;
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CurlSession::onRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
    if (m_protocol == Protocol::Smtp) {
        curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, rcpt);
        // A refused recipient leaves the others theirs; the outcome lists it.
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    }
    const SendOutcome outcome = performLoggedIn(handle);
    qCDebug(lcMail) << (m_protocol == Protocol::Smtp ? "handed over" : "appended") << "to"
                    << recipients.size() << "recipients:" << kindName(outcome.kind) << outcome.code
                    << "refused" << outcome.refusedRecipients.size() << "timed out" << outcome.timedOut;
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);
    m_upload.clear();
    m_recipients.clear();
    return outcome;
}

SendOutcome CurlSession::connectOnly()
{
    if (!m_refusal.isEmpty())
        return { SendOutcome::Kind::Unusable, 0, m_refusal };
    CURL *handle = curl_easy_init();
    if (!handle)
        return { SendOutcome::Kind::Unusable, 0,
            QStringLiteral("Impossibile preparare la connessione al server di posta") };
    configure(handle);
    curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
    const SendOutcome outcome = performLoggedIn(handle);
    qCDebug(lcMail) << "check:" << kindName(outcome.kind) << outcome.code;
    curl_easy_cleanup(handle);
    return outcome;
}

SendOutcome CurlSession::openRaw()
{
    if (!m_refusal.isEmpty())
        return { SendOutcome::Kind::Unusable, 0, m_refusal };
    curl_easy_reset(m_handle);
    configure(m_handle);
    curl_easy_setopt(m_handle, CURLOPT_CONNECT_ONLY, 1L);
    const SendOutcome outcome = perform(m_handle);
    qCDebug(lcMail) << "raw connection:" << kindName(outcome.kind) << outcome.code;
    // What follows is the caller's: neither it nor the server's answers
    // go to the debug callback, which sees only libcurl's own exchange.
    curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 0L);
    return outcome;
}

bool CurlSession::waitForSocket(bool writing, int waitMs)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(m_handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return false;
    pollfd watched { socket, short(writing ? POLLOUT : POLLIN), 0 };
    return ::poll(&watched, 1, waitMs) > 0;
}

bool CurlSession::sendRaw(const QByteArray &bytes, int waitMs)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        size_t written = 0;
        const CURLcode result
            = curl_easy_send(m_handle, bytes.constData() + sent, size_t(bytes.size() - sent), &written);
        if (result == CURLE_AGAIN) {
            if (!waitForSocket(true, waitMs))
                return false;
            continue;
        }
        if (result != CURLE_OK)
            return false;
        sent += qsizetype(written);
    }
    return true;
}

bool CurlSession::receiveRaw(QByteArray &into, int waitMs)
{
    char buffer[64 * 1024];
    for (;;) {
        size_t received = 0;
        const CURLcode result = curl_easy_recv(m_handle, buffer, sizeof buffer, &received);
        if (result == CURLE_AGAIN) {
            // Nothing left in TLS's buffers either: wait for the socket.
            if (!waitForSocket(false, waitMs))
                return false;
            continue;
        }
        if (result != CURLE_OK || received == 0)
            return false; // failed, or the server closed the connection
        into.append(buffer, qsizetype(received));
        return true;
    }
}
