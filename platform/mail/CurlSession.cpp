#include "platform/mail/CurlSession.h"

#include <QStringList>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace {

constexpr long connectSeconds = 30;
constexpr long replySeconds = 120;

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8, written as four decimal numbers.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &part : parts) {
        bool isNumber = false;
        const int value = part.toInt(&isNumber);
        if (!isNumber || value < 0 || value > 255)
            return false;
    }
    return true;
}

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
    m_requireTls = !isLoopback(url.host());
    m_handle = curl_easy_init();
    if (!m_handle)
        m_refusal = QStringLiteral("Impossibile preparare la connessione al server di posta");
}

CurlSession::~CurlSession()
{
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

int CurlSession::onDebug(CURL *, int type, char *data, size_t size, void *self)
{
    // Only what the server says: the login the program sends is never kept.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *session = static_cast<CurlSession *>(self);
    session->m_pendingReply.append(data, qsizetype(size));
    qsizetype end;
    while ((end = session->m_pendingReply.indexOf('\n')) >= 0) {
        const QByteArray line = session->m_pendingReply.left(end).trimmed();
        session->m_pendingReply.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        session->m_reply = QString::fromUtf8(line);
        // The first refusal is the one that counts: a QUIT or LOGOUT may follow it.
        bool isCode = false;
        const int code = line.left(3).toInt(&isCode);
        const bool smtpRefusal = session->m_protocol == Protocol::Smtp && isCode && code >= 400;
        const bool imapRefusal = session->m_protocol == Protocol::Imap
            && (line.contains(" NO ") || line.contains(" BAD ")) && !line.startsWith('*');
        if ((smtpRefusal || imapRefusal) && session->m_refusalReply.isEmpty()) {
            session->m_refusalReply = session->m_reply;
            session->m_code = smtpRefusal ? code : 0;
        }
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
    return size_t(taken);
}

SendOutcome CurlSession::perform(CURL *handle)
{
    SendOutcome outcome = classify(handle);
    outcome.timedOut = m_timedOut;
    return outcome;
}

SendOutcome CurlSession::classify(CURL *handle)
{
    m_reply.clear();
    m_refusalReply.clear();
    m_pendingReply.clear();
    m_code = 0;
    m_errorText[0] = '\0';
    const CURLcode result = curl_easy_perform(handle);
    m_timedOut = result == CURLE_OPERATION_TIMEDOUT;
    const QString curlText = QString::fromUtf8(m_errorText[0] ? m_errorText : curl_easy_strerror(result));
    const QString reply = !m_refusalReply.isEmpty() ? m_refusalReply : m_reply.isEmpty() ? curlText : m_reply;
    using Kind = SendOutcome::Kind;
    if (result == CURLE_OK)
        return { Kind::Accepted, m_reply.left(3).toInt(), m_reply };
    // 530: the server wants a login it did not get; 535: it refused the one it got.
    if (result == CURLE_LOGIN_DENIED || (m_protocol == Protocol::Smtp && (m_code == 530 || m_code == 535)))
        return { Kind::LoginRefused, m_code, QStringLiteral("accesso rifiutato dal server (%1)").arg(reply) };
    if (isTlsError(result))
        return { Kind::TlsFailure, m_code,
            result == CURLE_USE_SSL_FAILED
                ? QStringLiteral("il server non offre una connessione cifrata (STARTTLS)")
                : QStringLiteral("connessione cifrata non riuscita o certificato non attendibile (%1)")
                      .arg(curlText) };
    if (m_protocol == Protocol::Smtp && m_code >= 500 && m_code < 600)
        return { Kind::Refused, m_code, reply };
    if (m_protocol == Protocol::Smtp && m_code >= 400 && m_code < 500)
        return { Kind::Temporary, m_code, reply };
    if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST
        || (result == CURLE_OPERATION_TIMEDOUT && m_reply.isEmpty()))
        return { Kind::Unreachable, m_code, QStringLiteral("server non raggiungibile (%1)").arg(curlText) };
    if (m_protocol == Protocol::Imap && !m_refusalReply.isEmpty())
        return { Kind::Refused, 0, reply };
    if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL)
        return { Kind::Unusable, m_code, curlText };
    return { Kind::Dropped, m_code, QStringLiteral("connessione interrotta (%1)").arg(curlText) };
}

SendOutcome CurlSession::upload(const QByteArray &data, const QString &sender, const QStringList &recipients)
{
    if (!m_refusal.isEmpty())
        return { SendOutcome::Kind::Unusable, 0, m_refusal };
    CURL *handle = m_handle;
    curl_easy_reset(handle); // keeps the open connection
    configure(handle);
    m_upload = data;
    m_uploaded = 0;
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CurlSession::onRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
    curl_slist *rcpt = nullptr;
    QByteArray from;
    if (m_protocol == Protocol::Smtp) {
        from = '<' + sender.toUtf8() + '>';
        curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
        for (const QString &recipient : recipients)
            rcpt = curl_slist_append(rcpt, ('<' + recipient.toUtf8() + '>').constData());
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, rcpt);
    }
    const SendOutcome outcome = perform(handle);
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);
    m_upload.clear();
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
    const SendOutcome outcome = perform(handle);
    curl_easy_cleanup(handle);
    return outcome;
}
