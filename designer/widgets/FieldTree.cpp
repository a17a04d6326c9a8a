#include "designer/widgets/FieldTree.h"

#include "merge/core/MarkerCatalogue.h"
#include "platform/widgets/Pictures.h"

namespace {

enum TreePicture
{
    ClientField = 1,
    Root = 2,
    EquipmentField = 3,
    EquipmentGroup = 4
};

QTreeWidgetItem *newNode(const QString &key, const QString &text, TreePicture picture)
{
    auto *node = new QTreeWidgetItem({ text });
    node->setData(0, FieldTree::KeyRole, key);
    node->setIcon(0, QIcon(Pictures::treeImage(picture)));
    return node;
}

// Group nodes carry no marker: the equipment group has the shape of a key
// whose first underscore is its last character, and the root is not known
// to the substitution either.
bool typesMarker(const QString &key)
{
    const qsizetype underscore = key.indexOf(QLatin1Char('_'));
    const bool groupShape = underscore >= 0 && underscore == key.size() - 1;
    return !groupShape && key != MarkerCatalogue::rootKey;
}

// The top node of the blocks of text that depend on a field.
const QString blocksKey = QStringLiteral("SEFINE_");

} // namespace

FieldTree::FieldTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setSortingEnabled(false);
}

void FieldTree::CaricaCampi()
{
    QTreeWidgetItem *root = newNode(MarkerCatalogue::rootKey, MarkerCatalogue::rootCaption, Root);
    addTopLevelItem(root);
    root->setExpanded(true);

    // The equipment group takes the place of the first equipment field.
    QTreeWidgetItem *equipmentGroup = nullptr;
    for (const MarkerField &field : MarkerCatalogue::fields()) {
        if (field.group == MarkerField::Group::Client) {
            root->addChild(newNode(field.designerKey, field.caption, ClientField));
            continue;
        }
        if (!equipmentGroup) {
            equipmentGroup = newNode(
                MarkerCatalogue::equipmentGroupKey, MarkerCatalogue::equipmentGroupCaption, EquipmentGroup);
            root->addChild(equipmentGroup);
        }
        equipmentGroup->addChild(newNode(field.designerKey, field.caption, EquipmentField));
    }

    // The blocks, closed: a group for each kind, the fields in the same order.
    QTreeWidgetItem *blocks = newNode(blocksKey, QStringLiteral("SE ... FINE"), EquipmentGroup);
    addTopLevelItem(blocks);
    const struct
    {
        const char *key;
        const char *caption;
        const char *kind;
    } kinds[] = {
        { "SE_", "Testo solo se il campo ha un valore", "SE" },
        { "SENON_", "Testo solo se il campo è vuoto (SE NON)", "SE NON" },
    };
    for (const auto &kind : kinds) {
        QTreeWidgetItem *group
            = newNode(QString::fromLatin1(kind.key), QString::fromUtf8(kind.caption), EquipmentGroup);
        blocks->addChild(group);
        for (const MarkerField &field : MarkerCatalogue::fields()) {
            QTreeWidgetItem *entry = newNode(field.designerKey,
                QString::fromLatin1(kind.kind) + QLatin1Char(' ') + field.caption,
                field.group == MarkerField::Group::Client ? ClientField : EquipmentField);
            entry->setData(0, BlockRole, QString::fromLatin1(kind.kind));
            group->addChild(entry);
        }
    }
}

QIcon FieldTree::rootIcon()
{
    return QIcon(Pictures::treeImage(Root));
}

std::optional<FieldTree::Block> FieldTree::blockOf(const QTreeWidgetItem *item)
{
    const QString kind = item ? item->data(0, BlockRole).toString() : QString();
    if (kind.isEmpty())
        return std::nullopt;
    return Block { MarkerCatalogue::markerFor(kind + QLatin1Char(' ') + item->data(0, KeyRole).toString()),
        MarkerCatalogue::markerFor(QStringLiteral("FINE")) };
}

QString FieldTree::markerOf(const QTreeWidgetItem *item)
{
    if (item && !item->data(0, BlockRole).toString().isEmpty())
        return {};
    const QString key = item ? item->data(0, KeyRole).toString() : QString();
    return typesMarker(key) ? MarkerCatalogue::markerFor(key) : QString();
}
