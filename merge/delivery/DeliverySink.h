#pragma once

#include "merge/output/LetterSink.h"

#include <QByteArray>
#include <QList>

class Delivery;

// Hands each letter over as soon as the run has made it, on the writer's
// thread. Letters whose client has nowhere to receive them are kept aside,
// filled as they were, to be printed instead.
class DeliverySink : public LetterSink
{
public:
    explicit DeliverySink(Delivery &delivery);

    void letterReady(const Recipient &letter, const QString &file) override;
    void letterFailed(const Recipient &letter, const QString &reason) override;
    // The letter already read: `content` is its file's.
    void letterRead(const Recipient &letter, const QByteArray &content);

    // The letters that cannot go this way, filled.
    const QList<Recipient> &unsendable() const { return m_unsendable; }

private:
    Delivery &m_delivery;
    QList<Recipient> m_unsendable;
};
