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
}

QIcon FieldTree::rootIcon()
{
    return QIcon(Pictures::treeImage(Root));
}

QString FieldTree::markerOf(const QTreeWidgetItem *item)
{
    const QString key = item ? item->data(0, KeyRole).toString() : QString();
    return typesMarker(key) ? MarkerCatalogue::markerFor(key) : QString();
}
