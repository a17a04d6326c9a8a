#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A document that cannot be read or written: missing file, not an ODF text
// document, damaged package or XML, write failure. The description is
// Italian and can be shown or logged as it stands.
class DocumentError : public std::exception
{
public:
    explicit DocumentError(QString description)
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
