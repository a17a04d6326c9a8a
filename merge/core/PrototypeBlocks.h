#pragma once

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "platform/document/Fragment.h"

#include <QHash>
#include <QList>
#include <QString>

// The blocks of text of a prototype that depend on a field (see
// MarkerBlocks), in every part of it: main text, text boxes, page headers
// and footers. Each letter is pasted from the prototype as its values
// settle the blocks; letters that settle them alike share one copy.
class PrototypeBlocks
{
public:
    // Throws DocumentError when the prototype's styles are damaged.
    explicit PrototypeBlocks(const Fragment &prototype);

    // Whether the prototype has any block at all.
    bool any() const { return !m_keys.isEmpty(); }
    // Whether some block depends on an equipment field.
    bool needsEquipment() const;

    // The prototype as a letter with these values shows it.
    Fragment forLetter(const ClientRecordData &client, const EquipmentRecordData &equipment);

private:
    Fragment m_prototype;
    QList<TextPart> m_parts;
    QStringList m_keys;
    QHash<QString, Fragment> m_copies;
};
