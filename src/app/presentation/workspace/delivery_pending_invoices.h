#pragma once

#include "domain/records/record.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

/** One waiting invoice, drawn in one pass (a shop may have hundreds): the pending-actions icon in the
 * tertiary colour, the title, and the step still needed and the place on their own lines. Backend text, drawn
 * plain. */
class DeliveryPendingInvoiceCard : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryPendingInvoiceCard(QWidget* parent = nullptr);
    ~DeliveryPendingInvoiceCard() override;

    void setTexts(const QString& title, const QStringList& lines);
    QString title() const { return m_title; }
    QStringList lines() const { return m_lines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect linesRect(int width) const;

    QString m_title;
    QStringList m_lines;
    QString m_linesText;
    // Heights by width: layouts ask for a few widths again and again, and each answer lays the text out.
    mutable QList<std::pair<int, int>> m_heights;
    mutable QList<int> m_lineWidths; // natural width of each line
};

/**
 * The orders tab's section about the shop's invoices that wait to become orders, each with the step it
 * still needs. Given only to managers: without a loader it shows nothing and reads nothing.
 *
 * Keyed by "pending:" + workspace id + ":" + store id: a new key starts afresh. It reads through the loader
 * when first shown (a hidden tab reads nothing), then whenever the refresh stamp changes or the loader comes
 * or goes; a change seen while hidden is read at the next show. Only the latest read counts. A failed read
 * keeps the last invoices and asks to refresh the shop. The cards are updated in place, since the workspace
 * refreshes every 15 seconds.
 */
class DeliveryPendingInvoices : public QWidget {
    Q_OBJECT

public:
    // Reads the waiting invoices of the current shop; it may fail with any exception. The task must not
    // depend on the loader object once started: a new state may replace it while a read is running.
    using Loader = std::function<QCoro::Task<Records>()>;

    explicit DeliveryPendingInvoices(QWidget* parent = nullptr);
    ~DeliveryPendingInvoices() override;

    // Called at every render of the workspace; reads only when something named above changed.
    void setState(const QString& key, Loader loader, const QString& refreshStamp);

    const QString& key() const { return m_key; }
    const Records& invoices() const { return m_invoices; }
    bool isFailed() const { return m_failed; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* noteLabel() const { return m_note; }
    // The cards, one per invoice in its order (none while the section shows nothing).
    QList<DeliveryPendingInvoiceCard*> cards() const { return m_cards; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Reads now when on screen, else at the next show; without a loader, empties at once.
    void request();
    bool onScreen() const;
    void loadIfStale();
    QCoro::Task<> load();
    void render();

    QString m_key;
    Loader m_loader;
    QString m_stamp;
    bool m_started = false; // setState was called once
    bool m_stale = true;    // a read is owed at the next show
    Records m_invoices;
    bool m_failed = false;
    quint64 m_loads = 0;
    QPointer<QWidget> m_watched; // the parent, whose showing means the tab came on screen

    QLabel* m_title;
    QLabel* m_note;
    QVBoxLayout* m_cardColumn;
    QList<DeliveryPendingInvoiceCard*> m_cards; // one per invoice shown
};
