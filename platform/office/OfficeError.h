#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the word processor: missing, not starting, gone, or refusing a
// document. The description is Italian and can be shown or logged as it is.
class OfficeError : public std::exception
{
public:
    explicit OfficeError(QString description)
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
