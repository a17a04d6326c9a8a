#pragma once

#include <QString>
#include <exception>

// A failure of the database engine. The description is Italian and goes
// into the error log as it stands.
class DatabaseError : public std::exception
{
public:
    explicit DatabaseError(QString description)
        : m_description(std::move(description))
        , m_utf8(m_description.toUtf8())
    {
    }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
