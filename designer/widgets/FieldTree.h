#pragma once

#include <QString>
#include <QTreeWidget>

// The tree of the merge fields, as the designer shows it: a root, the
// client's fields and the equipment group with its fields, each node with
// its picture and its key in KeyRole. Group nodes type no marker.
class FieldTree : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int KeyRole = Qt::UserRole;

    explicit FieldTree(QWidget *parent = nullptr);

    // Fills the tree from the field catalogue.
    void CaricaCampi();

    // The marker `item` types ("//RagioneSociale\\"), or empty for a group.
    static QString markerOf(const QTreeWidgetItem *item);

    // The root node's picture.
    static QIcon rootIcon();
};
