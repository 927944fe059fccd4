#pragma once

#include "domain/orders/delivery_actions.h"
#include "domain/orders/delivery_card_content.h"
#include "domain/orders/delivery_declarations.h"
#include "domain/records/record.h"

#include <QDateTime>
#include <QFrame>
#include <optional>

class DeliveryActions;
class DeliveryChip;
class DeliveryHistory;
class DeliveryPendingConfirmations;
class DeliveryFinancialAmounts;
class DeliveryRecipient;
class DeliveryStatusBadge;
class DeliveryStatusGlyph;
class QLabel;
class QToolButton;
class QVBoxLayout;

/**
 * One order in full: header (title, status badge, "À moi", waiting time), pickup caption, amounts,
 * recipient, stock note, the first two products and the others behind "N autres produits", then the
 * places of the action bar and of the history with its confirmations. Tinted by the status colour;
 * embedded in a list row it has no border of its own.
 *
 * Long-lived: the feed hands it the row again on every refresh and it updates its texts in place,
 * touching nothing when the row is unchanged.
 */
class DeliveryCard : public QFrame {
    Q_OBJECT

public:
    explicit DeliveryCard(bool embedded = false, QWidget* parent = nullptr);
    ~DeliveryCard() override;

    struct Input {
        Record row = {};
        std::optional<Record> scope = {};
        bool actionsEnabled = false;
        QDateTime now = {};  // for the waiting label, taken when the feed is drawn
        bool wide = true;    // the window is at least 600 px wide
        QString status = {}; // the row's workflow status text
        // The row's waiting declarations, derived once per snapshot; none when its events are malformed.
        std::optional<DeliveryPendingDeclarations> pending = {};
    };
    void setInput(const Input& input);
    const Input& input() const { return m_input; }

    bool isEmbedded() const { return m_embedded; }
    bool areOtherLinesShown() const;
    void setOtherLinesShown(bool shown);
    bool isHistoryShown() const;
    void setHistoryShown(bool shown);

    QLabel* titleLabel() const { return m_title; }
    DeliveryStatusBadge* badge() const { return m_badge; }
    DeliveryChip* mineChip() const { return m_mine; }
    DeliveryChip* waitingChip() const { return m_waiting; }
    QLabel* captionLabel() const { return m_caption; }
    DeliveryFinancialAmounts* amounts() const { return m_amounts; }
    DeliveryRecipient* recipient() const { return m_recipient; }
    QLabel* stockNote() const { return m_stockNote; }
    // The products shown at once, then the button that unfolds the others.
    QList<QWidget*> lineViews() const { return m_lineViews; }
    QToolButton* otherLinesButton() const { return m_othersButton; }
    DeliveryActions* actions() const { return m_actions; }
    DeliveryPendingConfirmations* confirmations() const { return m_confirmations; }
    DeliveryHistory* history() const { return m_history; }

Q_SIGNALS:
    // The user folded or unfolded the other products (the feed remembers it per order).
    void otherLinesShownChanged(bool shown);
    void historyShownChanged(bool shown);
    // The user pressed an action on the row the card showed at that moment (its revision guards the
    // write, however long the dialogs that follow stay open).
    void actionRequested(const Record& row, const DeliveryActionRequest& request);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setLines(const QList<DeliveryLineEntry>& lines);

    bool m_embedded;
    Input m_input;
    bool m_initialised = false;
    QWidget* m_header = nullptr;
    DeliveryStatusGlyph* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    DeliveryStatusBadge* m_badge = nullptr;
    DeliveryChip* m_mine = nullptr;
    DeliveryChip* m_waiting = nullptr;
    DeliveryStatusGlyph* m_captionIcon;
    QLabel* m_caption;
    DeliveryFinancialAmounts* m_amounts;
    DeliveryRecipient* m_recipient;
    QLabel* m_stockNote;
    QWidget* m_lines;
    QWidget* m_otherLines;
    QToolButton* m_othersButton;
    QList<DeliveryLineEntry> m_lineEntries;
    QList<QWidget*> m_lineViews;
    DeliveryActions* m_actions;
    DeliveryPendingConfirmations* m_confirmations;
    DeliveryHistory* m_history;
};
