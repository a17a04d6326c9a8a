/*
 * Keeps passwords and refresh tokens in the keyring, falling back to an in-memory table when
 * storing fails. Reads look in the table first, then in the keyring. Both kinds of secret share
 * the table and differ by the URL and user that form the key. The lock covers the table only and
 * is released before the keyring is read.
 */
#include "app/core/SessionPasswords.h"

SessionPasswords::SessionPasswords(Keyring &keyring)
    : m_keyring(keyring)
{
}

QString SessionPasswords::remember(const QString &serverUrl, const QString &user, const QString &password)
{
    const QString key = SystemPasswordSource::keyringKey(serverUrl, user);
    QString error;
    // The keyring answers in an event loop of its own: not under the lock.
    const bool stored = m_keyring.store(serverUrl, user, password, &error);
    const std::lock_guard<std::mutex> guard(m_lock);
    // An older value left in memory would hide the one just stored, because reads try memory
    // first.
    if (stored) {
        m_inMemory.remove(key);
        return {};
    }
    // Replaces any earlier value under the same key, so the latest password wins over what the
    // keyring may still hold.
    m_inMemory.insert(key, password);
    return QStringLiteral("Nessun portachiavi del desktop risponde (%1): la password resta in memoria solo "
                          "fino alla chiusura di Plicora e non è salvata.")
        .arg(error);
}

std::optional<QString> SessionPasswords::password(
    const QString &serverUrl, const QString &user, QString *error)
{
    {
        // The inner block ends the lock before the keyring is asked below.
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto kept = m_inMemory.constFind(SystemPasswordSource::keyringKey(serverUrl, user));
        if (kept != m_inMemory.constEnd())
            return *kept;
    }
    QString keyringProblem;
    if (std::optional<QString> stored = m_keyring.read(serverUrl, user, &keyringProblem))
        return stored;
    // The caller may pass null when it does not need the reason.
    if (error)
        *error = QStringLiteral("Nessuna password per %1: inserirla in \"Impostazioni posta\" (%2).")
                     .arg(user, keyringProblem);
    return std::nullopt;
}

bool SessionPasswords::inMemoryOnly(const QString &serverUrl, const QString &user) const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_inMemory.contains(SystemPasswordSource::keyringKey(serverUrl, user));
}

std::optional<QString> SessionPasswords::refreshToken(
    const QString &tokenUrl, const QString &user, QString *error)
{
    // The token is filed under a user name derived from the real one, and keepRefreshToken() must
    // derive it the same way to be found here.
    const QString tokenUser = refreshTokenUser(user);
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto kept = m_inMemory.constFind(SystemPasswordSource::keyringKey(tokenUrl, tokenUser));
        if (kept != m_inMemory.constEnd())
            return *kept;
    }
    QString keyringProblem;
    if (std::optional<QString> stored = m_keyring.read(tokenUrl, tokenUser, &keyringProblem))
        return stored;
    // Passed on as the keyring gave it, without the advice that password() adds.
    if (error)
        *error = keyringProblem;
    return std::nullopt;
}

QString SessionPasswords::keepRefreshToken(const QString &tokenUrl, const QString &user, const QString &token)
{
    const QString tokenUser = refreshTokenUser(user);
    const QString key = SystemPasswordSource::keyringKey(tokenUrl, tokenUser);
    QString error;
    // Stored before the lock is taken, as in remember().
    const bool stored = m_keyring.store(tokenUrl, tokenUser, token, &error);
    const std::lock_guard<std::mutex> guard(m_lock);
    if (stored) {
        m_inMemory.remove(key);
        return {};
    }
    m_inMemory.insert(key, token);
    return QStringLiteral("Nessun portachiavi del desktop risponde (%1): l'accesso resta valido solo fino "
                          "alla chiusura di Plicora e andrà ripetuto alla prossima apertura.")
        .arg(error);
}
