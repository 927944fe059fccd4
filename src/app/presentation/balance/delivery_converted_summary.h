#pragma once

#include "domain/balance/delivery_balance.h"
#include "domain/money/delivery_currency_rates.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class DeliveryAvatarLoader;
class DeliveryCourierTile;
class DeliveryCourierTileColumn;
class DeliveryMetricGrid;
class DeliveryProgressLine;
class GlassDropdownField;
class QLabel;

/**
 * The balance in one display currency: the display-currency drop-down, the line naming the currencies
 * without a rate, the six figures and one card per courier group.
 *
 * Loads the rates, then the dashboard rows, then the remembered display currency, once per identity
 * (shop, period, courier and refresh) and only while shown: an identity that changes while the tab is
 * hidden is loaded when it is shown again. While a new identity loads, the figures of the previous one
 * stay on screen (unless the shop changed); answers of an older identity are dropped. A failed read
 * shows "Bilan indisponible. Réactualisez." until a later identity loads.
 */
class DeliveryConvertedSummary : public QWidget {
    Q_OBJECT

public:
    struct Source {
        std::function<QCoro::Task<Record>()> rates;
        std::function<QCoro::Task<Record>()> dashboard;
        std::function<std::optional<QString>()> storedCurrency;
        std::function<void(const QString&)> storeCurrency;
    };

    DeliveryConvertedSummary(DeliveryAvatarLoader* loader = nullptr, QWidget* parent = nullptr);
    ~DeliveryConvertedSummary() override;

    // identity: deliverySummaryIdentity; shopKey: what, when it changes, makes earlier figures wrong.
    void setState(const QString& identity, const QString& shopKey, Source source,
                  QHash<QString, std::optional<QString>> photos);

    static QString failureText();

    bool isLoading() const { return m_loading; }
    int loadsStarted() const { return m_loadsStarted; }
    std::optional<QString> displayCurrency() const { return m_currency; }
    const DeliveryConvertedTotals& totals() const { return m_totals; }
    QLabel* errorLabel() const { return m_error; }
    DeliveryProgressLine* progress() const { return m_progress; }
    GlassDropdownField* currencyField() const { return m_currencyField; }
    QLabel* missingLabel() const { return m_missing; }
    DeliveryMetricGrid* grid() const { return m_grid; }
    QLabel* groupsHeading() const { return m_heading; }
    QList<DeliveryCourierTile*> groupCards() const { return m_cards; }
    QWidget* figures() const { return m_figures; }

    // Picks a display currency as the drop-down does.
    void chooseCurrency(const QString& code);

Q_SIGNALS:
    void courierChosen(const QString& membershipId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void loadIfShown();
    void convert();
    void render();

    QPointer<DeliveryAvatarLoader> m_loader;
    Source m_source;
    QString m_identity;
    QString m_shopKey;
    QHash<QString, std::optional<QString>> m_photos;
    bool m_stale = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    int m_loadsStarted = 0;

    std::optional<DeliveryCurrencyRates> m_rates;
    std::optional<Records> m_rows;
    std::optional<QString> m_currency;
    std::optional<QString> m_errorText;
    DeliveryConvertedTotals m_totals;
    QList<DeliveryCourierGroup> m_groups;
    QList<DeliveryConvertedTotals> m_groupTotals;
    QStringList m_codes;

    QLabel* m_error;
    DeliveryProgressLine* m_progress;
    QWidget* m_figures;
    GlassDropdownField* m_currencyField;
    QLabel* m_missing;
    DeliveryMetricGrid* m_grid;
    QLabel* m_heading;
    DeliveryCourierTileColumn* m_cardColumn;
    QList<DeliveryCourierTile*> m_cards;
};
