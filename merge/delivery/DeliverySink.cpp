/*
 * Reads each finished letter file whole into memory, passes it to one delivery, and sets aside the
 * letters whose outcome says they cannot go by this channel.
 */
#include "merge/delivery/DeliverySink.h"

#include "merge/delivery/Delivery.h"

#include <QFile>

DeliverySink::DeliverySink(Delivery &delivery)
    : m_delivery(delivery)
{
}

void DeliverySink::letterReady(const Recipient &letter, const QString &file)
{
    QFile content(file);
    if (!content.open(QIODevice::ReadOnly)) {
        // An unreadable file is reported as a letter not made, and nothing is handed over for it.
        m_delivery.notMade(letter, QStringLiteral("lettera illeggibile: %1").arg(content.errorString()));
        return;
    }
    letterRead(letter, content.readAll());
}

void DeliverySink::letterRead(const Recipient &letter, const QByteArray &content)
{
    const DeliveryEntry entry = m_delivery.deliver(letter, content);
    if (DeliveryState::cannotGo(entry.state))
        m_unsendable.append(letter);
}

void DeliverySink::letterFailed(const Recipient &letter, const QString &reason)
{
    m_delivery.notMade(letter, reason);
}
