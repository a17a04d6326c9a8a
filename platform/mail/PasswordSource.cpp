/*
 * Finds mail passwords and OAuth2 refresh tokens by trying the keyring, then the secrets handed to
 * the constructor, then, for passwords alone, the terminal. Keyring access builds a QtKeychain
 * job, and runJob turns its asynchronous end into a plain return value. Passwords and tokens share
 * one key scheme and are kept apart by the prefix from refreshTokenUser. Tokens the keyring did
 * not take live in a map under a mutex, and refreshToken looks there before the keyring, so the
 * newer token wins over an older stored one.
 */
#include "platform/mail/PasswordSource.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <qt6keychain/keychain.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString keyringService = QStringLiteral("Plicora");
constexpr int keyringWaitMs = 10000;

// What went wrong, in Italian where the kind says enough; the library's
// own words otherwise, without the "(Unknown error)" it appends to them.
QString keyringErrorText(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::EntryNotFound:
        return QStringLiteral("nessuna password salvata nel portachiavi");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("nessun portachiavi del desktop disponibile");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("accesso al portachiavi negato");
    default:
        break;
    }
    QString text = job.errorString();
    text.remove(QStringLiteral("(Unknown error)"));
    text = text.trimmed();
    // An error string that held nothing but the removed suffix is empty by now, so a generic line
    // stands in and the final message never shows a blank reason.
    return text.isEmpty() ? QStringLiteral("errore del portachiavi") : text;
}

// Runs a keychain job to its end; false when it failed or did not answer.
bool runJob(QKeychain::Job &job, QString *error)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(keyringWaitMs, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself when it finishes. It is
    // also read after the loop, for its error and, in SystemKeyring::read, for its text.
    job.setAutoDelete(false);
    // Both the finished job and the timer end the loop through quit(), so this flag is what tells
    // an answer from a time-out.
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done] { done = true; });
    job.start();
    // A job that finishes inside start() has called quit() on a loop that was not yet running,
    // which has no effect. Entering exec() then would wait the full 10 seconds.
    if (!done)
        loop.exec();
    if (!done) {
        if (error)
            *error = QStringLiteral("il portachiavi del desktop non risponde");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (error)
            *error = keyringErrorText(job);
        return false;
    }
    return true;
}

// Asks on the terminal and reads one line with echo off. Returns nullopt when standard input is no
// terminal or ends before the first byte; Enter alone gives an empty password, not nullopt.
std::optional<QString> promptWithoutEcho(const QString &prompt)
{
    termios saved = {};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    termios quiet = saved;
    // The other flags stay as they were, and `saved` is put back after the read. TCSAFLUSH also
    // drops terminal input the program has not read yet, so keys pressed before the prompt do not
    // become part of the password.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    QByteArray line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.append(char(c));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
    // Input that ends after some bytes still counts: "abc" without a newline returns "abc".
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(line);
}

} // namespace

// For user "anna" and a URL with host Mail.Example.org and port 465, the key is "anna", an @ and
// mail.example.org. Scheme, port and folder play no part, so the SMTP and IMAP logins of one user
// on one host share an entry. Changing this form would leave stored entries unfound.
QString SystemPasswordSource::keyringKey(const QString &serverUrl, const QString &user)
{
    const QUrl url(serverUrl);
    return QStringLiteral("%1@%2").arg(user, url.host().toLower());
}

std::optional<QString> SystemKeyring::read(const QString &serverUrl, const QString &user, QString *error)
{
    QKeychain::ReadPasswordJob job(keyringService);
    job.setKey(SystemPasswordSource::keyringKey(serverUrl, user));
    if (runJob(job, error))
        return job.textData();
    return std::nullopt;
}

bool SystemKeyring::store(
    const QString &serverUrl, const QString &user, const QString &password, QString *error)
{
    QKeychain::WritePasswordJob job(keyringService);
    job.setKey(SystemPasswordSource::keyringKey(serverUrl, user));
    job.setTextData(password);
    return runJob(job, error);
}

SystemPasswordSource::SystemPasswordSource(EnvironmentSecrets secrets)
    : m_secrets(std::move(secrets))
{
}

std::optional<QString> SystemPasswordSource::password(
    const QString &serverUrl, const QString &user, QString *error)
{
    QString keyringProblem;
    // The test is on the optional, so a stored empty password counts as found. The keyring's
    // reason is reported only if the later sources give nothing either.
    if (std::optional<QString> stored = SystemKeyring().read(serverUrl, user, &keyringProblem))
        return stored;

    if (m_secrets.smtpPassword())
        return m_secrets.smtpPassword();

    if (::isatty(STDIN_FILENO)) {
        if (std::optional<QString> typed
            = promptWithoutEcho(QStringLiteral("Password di %1 per %2: ").arg(user, QUrl(serverUrl).host())))
            return typed;
    }
    if (error)
        *error = QStringLiteral("Nessuna password per %1 su %2: non è nel portachiavi (%3), "
                                "PLICORA_SMTP_PASSWORD non è impostata e non c'è un terminale per chiederla")
                     .arg(user, QUrl(serverUrl).host(), keyringProblem);
    return std::nullopt;
}

std::optional<QString> SystemPasswordSource::refreshToken(
    const QString &tokenUrl, const QString &user, QString *error)
{
    const QString tokenUser = refreshTokenUser(user);
    {
        // The lock covers just the map lookup and is released before the keyring call below, which
        // may wait for seconds. The returned copy is made while it is still held.
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto rotated = m_rotated.constFind(keyringKey(tokenUrl, tokenUser));
        if (rotated != m_rotated.constEnd())
            return *rotated;
    }
    QString keyringProblem;
    if (std::optional<QString> stored = SystemKeyring().read(tokenUrl, tokenUser, &keyringProblem))
        return stored;
    if (m_secrets.oauthRefreshToken())
        return m_secrets.oauthRefreshToken();
    if (error)
        *error = QStringLiteral("nessun token di accesso per %1: non è nel portachiavi (%2) e "
                                "PLICORA_OAUTH_REFRESH_TOKEN non è impostata")
                     .arg(user, keyringProblem);
    return std::nullopt;
}

QString SystemPasswordSource::keepRefreshToken(
    const QString &tokenUrl, const QString &user, const QString &token)
{
    const QString tokenUser = refreshTokenUser(user);
    QString error;
    const bool stored = SystemKeyring().store(tokenUrl, tokenUser, token, &error);
    const std::lock_guard<std::mutex> guard(m_lock);
    if (stored) {
        // An older token left in the map would be returned by refreshToken ahead of the one just
        // stored.
        m_rotated.remove(keyringKey(tokenUrl, tokenUser));
        return {};
    }
    // Replaces an earlier entry for the same key, so after several rotations the last token kept
    // is the one returned.
    m_rotated.insert(keyringKey(tokenUrl, tokenUser), token);
    return QStringLiteral("Nessun portachiavi del desktop risponde (%1): il nuovo token di accesso resta in "
                          "memoria fino alla fine dell'invio.")
        .arg(error);
}
