/*
 * Tells from a client's Tele2 field and the fax settings where a letter will go, as one text per
 * letter or a tally over the list. Both functions hold no state and judge the number through the
 * same FaxNumber::read call, so tally and texts agree.
 */
#include "app/core/FaxPreview.h"

#include "merge/fax/FaxNumber.h"
#include "platform/mail/MailMessage.h"

QString FaxPreview::to(const FaxSettings &settings, const Recipient &letter)
{
    const FaxNumber number = FaxNumber::read(letter.client.Tele2, settings.region);
    switch (number.verdict()) {
    case FaxNumber::Verdict::Valid:
        break;
    case FaxNumber::Verdict::Missing:
        return QStringLiteral("(senza numero: la lettera non sarà inviata)");
    case FaxNumber::Verdict::Invalid:
        return QStringLiteral("(numero non valido: %1)").arg(MailMessage::headerText(letter.client.Tele2));
    }
    // From here on the number is valid. A gateway wins over a queue when both are set, and with
    // neither the plain number is shown.
    if (!settings.gateway.isEmpty())
        return QStringLiteral("%1 (%2)").arg(number.e164(), number.fill(settings.gateway.trimmed()));
    if (!settings.queue.isEmpty())
        return QStringLiteral("%1 (coda %2)").arg(number.e164(), settings.queue);
    return number.e164();
}

QString FaxPreview::countsText(const FaxSettings &settings, const QList<Recipient> &filled)
{
    qsizetype valid = 0;
    qsizetype missing = 0;
    qsizetype invalid = 0;
    for (const Recipient &letter : filled) {
        switch (FaxNumber::read(letter.client.Tele2, settings.region).verdict()) {
        case FaxNumber::Verdict::Valid:
            ++valid;
            break;
        case FaxNumber::Verdict::Missing:
            ++missing;
            break;
        case FaxNumber::Verdict::Invalid:
            ++invalid;
            break;
        }
    }
    // Each arg fills the lowest marker left, so the order must stay valid, missing, invalid.
    return QStringLiteral("con numero %1, senza numero %2, numero non valido %3")
        .arg(valid)
        .arg(missing)
        .arg(invalid);
}
