#pragma once

#include "presentation/controls/theme_card.h"

class QAbstractButton;
class QLabel;

/** A card whose header (optional icon, title, optional subtitle, chevron) shows or hides its
 *  body when pressed. Starts collapsed. */
class DeliveryExpandableCard : public ThemeCard {
    Q_OBJECT

public:
    DeliveryExpandableCard(const QString& title, QWidget* body, QWidget* parent = nullptr);
    ~DeliveryExpandableCard() override;

    QWidget* body() const { return m_body; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setIconName(const QString& iconName);
    QAbstractButton* header() const { return m_header; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    QAbstractButton* m_header;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
    QWidget* m_body;
    bool m_expanded = false;
};
