// Draws the CPU box's items with their indent: the processors one level under "自動".
#pragma once

#include <QStyledItemDelegate>

class CpuItemDelegate : public QStyledItemDelegate {
  public:
    static constexpr int kIndentRole = Qt::UserRole + 1;
    static constexpr int kIndentPixels = 10;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
