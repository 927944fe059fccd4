#pragma once

#include "domain/orders/delivery_actions.h"
#include "domain/orders/delivery_history.h"

#include <QHash>
#include <QWidget>

class DeliveryButton;
class DeliveryHistoryList;
class DeliveryExpandableCard;
class QLabel;
class QToolButton;
class QVBoxLayout;

/**
 * The action bar under an order: its explanatory line and the buttons the user may press on the order
 * now. Recomputed from the row on every pass and updated in place: buttons keep their widgets while the
 * same ones are offered, so a refresh neither flickers nor moves focus.
 */
class DeliveryActions : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryActions(QWidget* parent = nullptr);
    ~DeliveryActions() override;

    void setBar(const DeliveryActionBar& bar);
    const DeliveryActionBar& bar() const { return m_bar; }
    QLabel* lineLabel() const { return m_line; }
    // The button of that key ("declare-delivery"…), or null when not offered.
    DeliveryButton* button(const QString& key) const;

Q_SIGNALS:
    void actionRequested(const DeliveryActionRequest& request);

private:
    DeliveryActionBar m_bar;
    QWidget* m_lineRow;
    QLabel* m_lineIcon;
    QLabel* m_pauseIcon;
    QLabel* m_line;
    QWidget* m_buttons;
    QList<DeliveryButton*> m_buttonWidgets;
};

/**
 * The declarations of an order that wait for their confirmation: "À confirmer" with one button per
 * declaration the user may confirm, or "En attente du gestionnaire". Nothing when none waits.
 */
class DeliveryPendingConfirmations : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryPendingConfirmations(QWidget* parent = nullptr);
    ~DeliveryPendingConfirmations() override;

    void setBox(const DeliveryConfirmationBox& box, bool actionsEnabled);
    QLabel* titleLabel() const { return m_title; }
    QList<DeliveryButton*> buttons() const { return m_buttonWidgets; }

Q_SIGNALS:
    void confirmRequested(const Record& declaration);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Records m_confirmable;
    bool m_enabled = false;
    QLabel* m_icon;
    QLabel* m_title;
    QWidget* m_buttons;
    QList<DeliveryButton*> m_buttonWidgets;
};

/**
 * "Historique et confirmations": every event of the order, folded at first. Entries are made when the
 * section is first unfolded (an order may carry hundreds); a waiting declaration the user may confirm
 * carries its confirm button, disabled on the user's own order.
 */
class DeliveryHistory : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryHistory(QWidget* parent = nullptr);
    ~DeliveryHistory() override;

    struct State {
        Record row;
        std::optional<Record> scope;
        bool actionsEnabled = false;
        std::optional<DeliveryPendingDeclarations> pending;
    };
    void setState(State state);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* header() const { return m_header; }
    // The entries shown, each as its label and subtitle (none while folded).
    QStringList entries() const;

Q_SIGNALS:
    void expandedChanged(bool expanded);
    void confirmRequested(const Record& declaration);

private:
    void rebuild();

    State m_state;
    bool m_stale = true;
    bool m_expanded = false;
    QToolButton* m_header;
    DeliveryHistoryList* m_list;
};
