#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure whose description is Italian and can be shown to the user or
// written to the log as it stands.
class DescribedError : public std::exception
{
public:
    explicit DescribedError(QString description)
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
