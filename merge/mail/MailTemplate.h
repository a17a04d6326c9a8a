#pragma once

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"

#include <QString>

// The texts of a letter's message: subject, body and attachment name take
// the prototype's markers and blocks (//SE Key\\ ... //FINE\\, see
// MarkerBlocks; in the body a line is a paragraph) and are filled by the
// same rules (blocks first, then the catalogue's markers in step order,
// letter case ignored).
struct MailTemplate
{
    QString subject; // empty: the prototype's file name without extension
    QString body; // empty: a short Italian text naming the attachment
    QString attachmentName; // empty: the prototype's file name with .pdf

    struct Filled
    {
        QString subject; // one line, without control characters
        QString body;
        QString attachmentName; // a safe file name ending in .pdf
    };

    Filled fill(const QString &prototypePath, const ClientRecordData &client,
        const EquipmentRecordData &equipment) const;

    // Whether subject, body or attachment name hold an equipment marker or
    // a block that depends on an equipment field.
    bool usesEquipment() const;

    // `text` with its blocks settled and every marker replaced by the
    // client's and equipment's values.
    static QString fillMarkers(
        const QString &text, const ClientRecordData &client, const EquipmentRecordData &equipment);
};
