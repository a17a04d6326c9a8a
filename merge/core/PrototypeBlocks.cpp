/*
 * Cuts a prototype down to the text one letter should show, keeping or removing the blocks that
 * depend on whether a field has a value. The constructor collects the blocks' keys once;
 * forLetter() turns a letter's values into a pattern over those keys and cuts a new copy for a
 * pattern not met before.
 */
#include "merge/core/PrototypeBlocks.h"

#include "merge/core/MarkerBlocks.h"
#include "merge/core/MarkerCatalogue.h"

PrototypeBlocks::PrototypeBlocks(const Fragment &prototype)
    : m_prototype(prototype)
{
    if (prototype.isEmpty())
        return;
    m_parts = prototype.parts();
    for (const TextPart &part : std::as_const(m_parts))
        m_keys += MarkerBlocks::keys(part.paragraphs);
    m_keys.removeDuplicates();
}

bool PrototypeBlocks::needsEquipment() const
{
    for (const QString &key : m_keys) {
        const MarkerField *field = MarkerCatalogue::fieldFor(key);
        if (field && field->group == MarkerField::Group::Equipment)
            return true;
    }
    return false;
}

Fragment PrototypeBlocks::forLetter(const ClientRecordData &client, const EquipmentRecordData &equipment)
{
    if (!any())
        return m_prototype;
    // The copy depends only on which fields have a value.
    QString pattern;
    // With three keys of which the second has no value the pattern is "101". The order of m_keys
    // must stay fixed, since the copies are stored under it.
    for (const QString &key : std::as_const(m_keys))
        pattern += MarkerCatalogue::hasValue(key, client, equipment) ? QLatin1Char('1') : QLatin1Char('0');
    const auto known = m_copies.constFind(pattern);
    if (known != m_copies.constEnd())
        return *known;
    const MarkerBlocks::HasValue hasValue
        = [&](const QString &key) { return MarkerCatalogue::hasValue(key, client, equipment); };
    QList<TextCut> cuts;
    for (int part = 0; part < m_parts.size(); ++part)
        cuts += MarkerBlocks::cuts(m_parts.at(part).paragraphs, part, hasValue);
    const Fragment copy = m_prototype.without(cuts);
    m_copies.insert(pattern, copy);
    return copy;
}
