#pragma once

#include <QString>
#include <QTreeWidget>
#include <optional>

// The tree of the merge fields, as the designer shows it: a root, the
// client's fields and the equipment group with its fields, each node with
// its picture and its key in KeyRole; then "SE ... FINE", the blocks of
// text that depend on a field, with a group for the text kept where the
// field has a value and one for the text kept where it is empty, each
// listing the fields (the field's key in KeyRole, "SE" or "SE NON" in
// BlockRole). Group nodes type no marker.
class FieldTree : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int BlockRole = Qt::UserRole + 1;

    // The pair of markers a block entry types around the selection.
    struct Block
    {
        QString opening; // "//SE RagioneSociale\\" or "//SE NON RagioneSociale\\"
        QString closing; // "//FINE\\"
    };

    explicit FieldTree(QWidget *parent = nullptr);

    // Fills the tree from the field catalogue.
    void CaricaCampi();

    // The marker `item` types ("//RagioneSociale\\"), or empty for a group
    // or a block entry.
    static QString markerOf(const QTreeWidgetItem *item);
    // The pair a block entry types; nullopt for anything else.
    static std::optional<Block> blockOf(const QTreeWidgetItem *item);

    // The root node's picture.
    static QIcon rootIcon();
};
