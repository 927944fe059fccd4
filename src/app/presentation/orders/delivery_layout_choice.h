#pragma once

#include <QWidget>

class QToolButton;

/** "Affichage des commandes" with two toggle buttons: the compact list ("Liste compacte") and the
 *  detailed cards ("Cartes détaillées"); the one in use is checked. A press emits `compactChosen`
 *  and checks the pressed button at once; `setCompact` follows the owner's value silently. */
class DeliveryLayoutChoice : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryLayoutChoice(QWidget* parent = nullptr);
    ~DeliveryLayoutChoice() override;

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);

    QToolButton* listButton() const { return m_list; }
    QToolButton* cardsButton() const { return m_cards; }

Q_SIGNALS:
    void compactChosen(bool compact);

private:
    void choose(bool compact);
    void syncButtons();

    QToolButton* m_list;
    QToolButton* m_cards;
    bool m_compact = false;
};
