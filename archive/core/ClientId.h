#pragma once

#include <QString>
#include <QVariant>

// A client of the archive: the table's numeric ID, which lists, files and
// the command line carry as decimal text. The one rule for all of them: an
// identifier is a whole number of up to 18 digits, blanks around it ignored;
// two identifiers are the same client when their numbers are equal ("0042"
// and "42"); the archive is asked for the number, as a query parameter.
class ClientId
{
public:
    ClientId() = default;
    // Keeps `text` without the blanks around it, identifier or not.
    explicit ClientId(const QString &text);
    static ClientId fromNumber(qint64 number);

    // The text as given, without blanks around it: what lists show and
    // file names and messages use.
    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // True when the text is an identifier by the rule above.
    bool isValid() const { return m_valid; }
    // The number, or 0 when the text is no identifier.
    qint64 number() const { return m_number; }

    // The number as a query parameter. Throws ParameterError, naming the
    // text, when it is no identifier: no archive holds such a client.
    [[nodiscard]] QVariant sqlValue() const;

    // The same client; texts that are no identifiers are the same only
    // when they are the same text.
    bool operator==(const ClientId &other) const;

private:
    QString m_text;
    qint64 m_number = 0;
    bool m_valid = false;
};

size_t qHash(const ClientId &id, size_t seed = 0);
