/*
 * Paints through Qt with a copied option whose left edge moves 10 pixels per level; an item
 * without kIndentRole reads as level 0.
 */
#include "app/CpuItemDelegate.h"

void CpuItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem indented(option);
    const int level = index.data(kIndentRole).toInt();
    indented.rect.setLeft(option.rect.left() + level * kIndentPixels);
    QStyledItemDelegate::paint(painter, indented, index);
}
