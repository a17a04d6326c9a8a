/*
 * Turns each outcome of the writer into a call on the delivery: deliver with the PDF's bytes, or
 * notMade with a reason.
 */
#include "merge/delivery/MailSink.h"

#include "merge/delivery/MailDelivery.h"

#include <QFile>

MailSink::MailSink(MailDelivery &delivery)
    : m_delivery(delivery)
{
}

void MailSink::letterReady(const Recipient &letter, const QString &file)
{
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) {
        // A file that cannot be read is recorded like a letter never made, so it still gets an
        // outcome.
        m_delivery.notMade(letter.client, letter.equipment,
            QStringLiteral("lettera illeggibile: %1").arg(pdf.errorString()));
        return;
    }
    letterRead(letter, pdf.readAll());
}

void MailSink::letterRead(const Recipient &letter, const QByteArray &pdf)
{
    const DeliveryEntry entry = m_delivery.deliver(letter.client, letter.equipment, pdf);
    // Only these two states set a letter aside; other failures stay in the delivery's entries
    // alone.
    if (entry.state == DeliveryState::noAddress || entry.state == DeliveryState::invalidAddress)
        m_unsendable.append(letter);
}

void MailSink::letterFailed(const Recipient &letter, const QString &reason)
{
    m_delivery.notMade(letter.client, letter.equipment, reason);
}
