#pragma once

#include "merge/output/LetterSink.h"

#include <QList>

class MailDelivery;

// Mails each letter as soon as the run has made it (a PDF). Letters whose
// client has no valid address are kept aside, to be printed instead.
class MailSink : public LetterSink
{
public:
    explicit MailSink(MailDelivery &delivery);

    void letterReady(const Recipient &letter, const QString &file) override;
    void letterFailed(const Recipient &letter, const QString &reason) override;
    // The letter already read: `pdf` is its file's content.
    void letterRead(const Recipient &letter, const QByteArray &pdf);

    // The letters that cannot go by mail: no address, or one that is not a mailbox.
    const QList<Recipient> &unsendable() const { return m_unsendable; }

private:
    MailDelivery &m_delivery;
    QList<Recipient> m_unsendable;
};
