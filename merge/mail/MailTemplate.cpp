/*
 * Fills a message's subject, body and attachment name with a letter's client and equipment values.
 * fill passes each non-empty template through fillMarkers, then makes subject and file name fit
 * for their use; usesEquipment tells beforehand whether equipment data matters.
 */
#include "merge/mail/MailTemplate.h"

#include "merge/core/LetterFileName.h"
#include "merge/core/MarkerBlocks.h"
#include "merge/core/MarkerCatalogue.h"
#include "platform/mail/MailMessage.h"

#include <QFileInfo>

QString MailTemplate::fillMarkers(
    const QString &text, const ClientRecordData &client, const EquipmentRecordData &equipment)
{
    // Blocks first: a value never opens or closes one.
    QString result = MarkerBlocks::apply(
        text, [&](const QString &key) { return MarkerCatalogue::hasValue(key, client, equipment); });
    // Each replacement works on the text left by the one before, so the order counts: client
    // fields first, then equipment, each group in step order.
    for (const auto group : { MarkerField::Group::Client, MarkerField::Group::Equipment }) {
        for (const MarkerField &field : MarkerCatalogue::inStepOrder(group))
            result.replace(field.searchedMarker, field.value(client, equipment), Qt::CaseInsensitive);
    }
    return result;
}

bool MailTemplate::usesEquipment() const
{
    const QString all = subject + body + attachmentName;
    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Equipment)) {
        if (all.contains(field.searchedMarker, Qt::CaseInsensitive))
            return true;
    }
    // A block may depend on an equipment field without showing its marker, so the keys are looked
    // up as well.
    for (const QString &key : MarkerBlocks::keys({ subject, body, attachmentName })) {
        const MarkerField *field = MarkerCatalogue::fieldFor(key);
        if (field && field->group == MarkerField::Group::Equipment)
            return true;
    }
    return false;
}

MailTemplate::Filled MailTemplate::fill(
    const QString &prototypePath, const ClientRecordData &client, const EquipmentRecordData &equipment) const
{
    const QString prototypeName = QFileInfo(prototypePath).completeBaseName();
    Filled filled;
    // Cleaned after filling, since the client's values can bring in line breaks of their own.
    filled.subject = MailMessage::headerText(
        fillMarkers(subject.isEmpty() ? prototypeName : subject, client, equipment));
    filled.attachmentName = LetterFileName::safe(
        fillMarkers(attachmentName.isEmpty() ? prototypeName : attachmentName, client, equipment),
        QStringLiteral("pdf"));
    // The attachment name must be settled by now, because the standard body quotes it in its final
    // form, extension included.
    filled.body = body.isEmpty()
        ? QStringLiteral("Gentile cliente,\n\nin allegato trova il documento \"%1\".\n\nCordiali saluti\n")
              .arg(filled.attachmentName)
        : fillMarkers(body, client, equipment);
    return filled;
}
