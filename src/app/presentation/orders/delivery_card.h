#pragma once

#include "domain/orders/delivery_card_content.h"
#include "domain/records/record.h"

#include <QDateTime>
#include <QFrame>
#include <optional>

class DeliveryChip;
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
        Record row;
        std::optional<Record> scope;
        bool actionsEnabled = false;
        QDateTime now;    // for the waiting label, taken when the feed is drawn
        bool wide = true; // the window is at least 600 px wide
        QString status;   // the row's workflow status text
    };
    void setInput(const Input& input);
    const Input& input() const { return m_input; }

    bool isEmbedded() const { return m_embedded; }
    bool areOtherLinesShown() const;
    void setOtherLinesShown(bool shown);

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
    // Where the action bar and the history with its confirmations go.
    QVBoxLayout* actionsPlace() const { return m_actionsPlace; }
    QVBoxLayout* historyPlace() const { return m_historyPlace; }

Q_SIGNALS:
    // The user folded or unfolded the other products (the feed remembers it per order).
    void otherLinesShownChanged(bool shown);
    // A finished operation on the row the card showed when the user started it.
    void operationRequested(const Record& row, const QString& kind, const std::optional<Record>& data,
                            const std::optional<QString>& note);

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
    QVBoxLayout* m_actionsPlace;
    QVBoxLayout* m_historyPlace;
};
