#pragma once

#include "presentation/orders/delivery_card.h"

#include <QAbstractButton>
#include <QFrame>

/** The folded face of a list row, drawn in one pass: status icon, title on one line, the subtitle in the
 *  status colour on at most two lines, and the compact amount. Pressing it folds or unfolds the row. */
class DeliveryListRowHeader : public QAbstractButton {
    Q_OBJECT

public:
    explicit DeliveryListRowHeader(QWidget* parent = nullptr);
    ~DeliveryListRowHeader() override;

    struct Texts {
        QString status;
        QString title;
        QString subtitle;
        QString amount; // planned amount, "À encaisser : …" or "Montants à vérifier"
        bool amountUnreadable = false;
        friend bool operator==(const Texts&, const Texts&) = default;
    };
    void setTexts(const Texts& texts);
    const Texts& texts() const { return m_texts; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The subtitle laid out in at most two lines for this width (kept for the last width asked).
    const QStringList& subtitleLines(int width) const;

    Texts m_texts;
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
};

/** An order in the compact list: a folded row (DeliveryListRowHeader) bordered with the status colour,
 *  which unfolds into the order's embedded card. The card exists only while the row is unfolded; the
 *  feed keeps the fold state, so it survives scrolling and refreshes. */
class DeliveryListRow : public QFrame {
    Q_OBJECT

public:
    explicit DeliveryListRow(QWidget* parent = nullptr);
    ~DeliveryListRow() override;

    void setInput(const DeliveryCard::Input& input);
    const DeliveryCard::Input& input() const { return m_input; }

    bool isUnfolded() const { return m_card != nullptr; }
    void setUnfolded(bool unfolded);
    // The products beyond the first two, when the card is unfolded.
    void setOtherLinesShown(bool shown);
    // The history section of the embedded card (kept while the row is folded).
    void setHistoryShown(bool shown);

    DeliveryListRowHeader* header() const { return m_header; }
    DeliveryCard* card() const { return m_card; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void unfoldedChanged(bool unfolded);
    void otherLinesShownChanged(bool shown);
    void historyShownChanged(bool shown);
    void actionRequested(const Record& row, const DeliveryActionRequest& request);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeliveryCard::Input m_input;
    DeliveryListRowHeader* m_header;
    DeliveryCard* m_card = nullptr;
    bool m_otherLinesShown = false;
    bool m_historyShown = false;
};
