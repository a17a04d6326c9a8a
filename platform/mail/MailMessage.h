#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One e-mail with a letter attached, built and serialised once: the bytes
// handed to the server are the bytes kept in the Sent folder or written as
// a .eml file. Headers are UTF-8 encoded as RFC 2047 asks, the attachment's
// name as RFC 2231 asks, the attachment itself in base64; lines end in
// CR LF. Addresses go in their ASCII form (MailAddress::toAscii). Control
// characters and bidirectional overrides in header texts are dropped, never
// carried; a text that looks like an encoded word ("=?utf-8?B?...?=")
// reaches the reader as those very characters, never as what they decode to.
class MailMessage
{
public:
    struct Content
    {
        QString fromName;
        // A mailbox as people write it (MailAddress::parseMailbox): a name
        // given there counts when fromName is empty.
        QString fromAddress;
        QStringList to; // mailboxes (MailAddress::isMailbox)
        QString replyTo; // as people write it (MailAddress::parseMailbox); empty: none
        QString subject;
        QString body; // plain text
        QString attachmentName;
        QByteArray attachment; // the PDF
        QDateTime date;
    };

    // Builds the message with a new Message-ID under the sender's domain.
    // Addresses that are no mailbox are refused: returns an invalid message
    // with the reason in `error`.
    static MailMessage build(const Content &content, QString *error);

    bool isValid() const { return !m_bytes.isEmpty(); }
    const QByteArray &bytes() const { return m_bytes; }
    // Without angle brackets.
    const QString &messageId() const { return m_messageId; }
    // The sender's bare address, without a name.
    const QString &sender() const { return m_sender; }
    const QStringList &recipients() const { return m_recipients; }

    // `text` without control characters (line breaks included) and
    // bidirectional embeddings, overrides and isolates (U+202A-U+202E,
    // U+2066-U+2069), trimmed.
    static QString headerText(const QString &text);

private:
    QByteArray m_bytes;
    QString m_messageId;
    QString m_sender;
    QStringList m_recipients;
};
