#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// A mailbox folder read and never changed: no message is marked read,
// moved or deleted. Messages are known by their UID, which grows as they
// arrive and holds while the folder's UIDVALIDITY does.
class MailFolder
{
public:
    virtual ~MailFolder() = default;

    struct Message
    {
        quint32 uid = 0;
        qint64 size = 0; // as the server counts it
        QByteArray bytes; // empty when the message is larger than asked for
        QByteArray headers; // of a message larger than asked for: its header, up to 64 KiB
    };

    // Opens the folder: its UIDVALIDITY in `uidValidity`. False with an
    // Italian line in `error` (no connection, login refused, no such folder).
    virtual bool open(quint32 *uidValidity, QString *error) = 0;

    // Every message whose UID is above `afterUid`, in UID order, each handed
    // to `take` as it arrives, its bytes as stored; a message larger than
    // `largestBytes` comes with its header only. False with an Italian line in
    // `error` when the server fails or stops answering (the messages handed
    // over until then are whole).
    virtual bool readAfter(quint32 afterUid, qint64 largestBytes,
        const std::function<void(const Message &)> &take, QString *error)
        = 0;
};
