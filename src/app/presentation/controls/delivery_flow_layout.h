#pragma once

#include <QLayout>
#include <QList>

/** Lays its items out in rows, wrapping when the width runs out (chips, badges, amount tiles).
 *  Rows start at the left or are centred; the height follows the width (heightForWidth). */
class DeliveryFlowLayout final : public QLayout {
public:
    enum class Alignment { left, centre };

    explicit DeliveryFlowLayout(QWidget* parent, int spacing, Alignment alignment = Alignment::left);
    ~DeliveryFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // Places the items (when `apply`) and returns the height used.
    int arrange(const QRect& area, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    Alignment m_alignment;
};
