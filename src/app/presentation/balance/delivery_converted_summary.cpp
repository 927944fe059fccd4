/*
 * Shows the delivery balance converted into one display currency, and keeps it in step with an
 * identity string given by setState. setState marks the widget stale, and loadIfShown starts load
 * only while the widget is visible and both readers exist. load reads the rates, then the
 * dashboard, then the remembered currency, then keeps the rows and calls convert. convert fills
 * the totals and the per-group figures, and render shows them. m_generation ties every running
 * load to the identity it began for, so an answer for an older one is dropped. chooseCurrency
 * converts again without reading anything.
 */
#include "presentation/balance/delivery_converted_summary.h"

#include "application/delivery_avatar_loader.h"
#include "presentation/balance/delivery_courier_tile.h"
#include "presentation/balance/delivery_courier_tile_column.h"
#include "presentation/balance/delivery_metric_grid.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryConvertedSummary::DeliveryConvertedSummary(DeliveryAvatarLoader* loader, QWidget* parent)
    : QWidget(parent)
    , m_loader(loader)
    , m_error(deliveryTextLabel(u"summaryError"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error))
    , m_progress(new DeliveryProgressLine)
    , m_figures(new QWidget)
    , m_currencyField(new GlassDropdownField)
    , m_missing(deliveryTextLabel(u"summaryMissingRates"_s, DeliveryTextStyle::bodyMedium,
                                  DeliveryColorRole::error))
    , m_grid(new DeliveryMetricGrid)
    , m_heading(deliveryTextLabel(u"summaryGroupsHeading"_s, DeliveryTextStyle::titleMedium,
                                  DeliveryColorRole::onSurface, u"Par livreur"_s)) {
    setObjectName(u"deliveryConvertedSummary"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_error);
    m_progress->setObjectName(u"summaryProgress"_s);
    column->addWidget(m_progress);
    column->addWidget(m_figures);

    auto* figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(12);
    m_currencyField->setObjectName(u"summaryCurrency"_s);
    m_currencyField->setDecoration({.label = u"Devise d’affichage"_s,
                                    .helper = u"Taux Taluvra ; par défaut la devise de la boutique"_s,
                                    .leadingIcon = u"currency_exchange"_s});
    m_currencyField->setSearchable(true);
    m_currencyField->setMaximumWidth(420);
    // The drop-down's pick goes through chooseCurrency, the same path tests use.
    m_currencyField->setChangeCallback([this](const QVariant& value) { chooseCurrency(value.toString()); });
    figures->addWidget(m_currencyField);
    figures->addWidget(m_missing);
    figures->addWidget(m_grid);
    figures->addWidget(m_heading);
    // The tile column places its tiles itself rather than through a layout, and the cards made in
    // render are added to it.
    m_cardColumn = new DeliveryCourierTileColumn(8);
    figures->addWidget(m_cardColumn);
    // Nothing is loaded yet, so this shows only the progress line.
    render();
}

DeliveryConvertedSummary::~DeliveryConvertedSummary() = default;

QString DeliveryConvertedSummary::failureText() {
    return u"Bilan indisponible. Réactualisez."_s;
}

void DeliveryConvertedSummary::setState(const QString& identity, const QString& shopKey, Source source,
                                        QHash<QString, std::optional<QString>> photos) {
    m_source = std::move(source);
    const bool photosChanged = photos != m_photos;
    m_photos = std::move(photos);
    // A call with the same identity reloads nothing, even though it replaces the source.
    if (identity != m_identity) {
        m_identity = identity;
        ++m_generation; // whatever is in flight belongs to the previous identity
        // The load that was running ends at its next generation check without clearing m_loading,
        // so it is cleared here.
        m_loading = false;
        if (shopKey != m_shopKey) {
            // Another shop: its figures must not stand for this one's.
            m_shopKey = shopKey;
            m_rates.reset();
            m_rows.reset();
            m_currency.reset();
            m_errorText.reset();
            m_groups.clear();
            m_groupTotals.clear();
            m_totals = {};
            // With every figure cleared, render shows the progress line until the new shop's
            // answer comes. For the same shop, the old figures stay visible until then.
            render();
        }
        m_stale = true;
        // If the widget is hidden, m_stale stays true and showEvent starts the load later.
        loadIfShown();
    } else if (photosChanged) {
        render();
    }
}

void DeliveryConvertedSummary::showEvent(QShowEvent* event) {
    // This is where an identity that changed while the tab was hidden gets loaded.
    QWidget::showEvent(event);
    loadIfShown();
}

void DeliveryConvertedSummary::loadIfShown() {
    if (!m_stale || !isVisible() || !m_source.rates || !m_source.dashboard)
        return;
    m_stale = false;
    // The returned task is not awaited. It runs up to its first co_await, and the rest resumes
    // when each answer arrives.
    load();
}

QCoro::Task<> DeliveryConvertedSummary::load() {
    QPointer<DeliveryConvertedSummary> self(this);
    // Bumping the generation here also makes any earlier load of this widget drop its answers.
    const quint64 generation = ++m_generation;
    // The source is copied, so a setState during the awaits does not change which readers this
    // load uses.
    const Source source = m_source;
    ++m_loadsStarted;
    m_loading = true;
    // This shows the progress line only if nothing is ready yet. Otherwise the previous figures
    // stay on screen.
    render();
    try {
        Record ratesRecord = co_await source.rates();
        // After each await, the widget may be gone (self is null) or a newer identity may own the
        // generation. Either way the answer is thrown away without touching any state.
        if (!self || generation != m_generation)
            co_return;
        Record dashboard = co_await source.dashboard();
        if (!self || generation != m_generation)
            co_return;
        std::optional<QString> stored;
        try {
            if (source.storedCurrency)
                stored = source.storedCurrency();
        } catch (...) {
        }
        Records rows;
        const QJsonValue list = dashboard.value(u"rows");
        // A missing or null "rows" field means no rows. Any other non-array value, or a non-object
        // element, throws and ends in the failure text.
        if (!list.isUndefined() && !list.isNull()) {
            if (!list.isArray())
                throw std::runtime_error("dashboard rows");
            for (const QJsonValue& element : list.toArray()) {
                if (!element.isObject())
                    throw std::runtime_error("dashboard row");
                rows.append(element.toObject());
            }
        }
        // State is assigned only after all parsing succeeds. A malformed answer therefore leaves
        // the earlier rates and rows in place behind the error.
        m_rates = DeliveryCurrencyRates::fromJson(ratesRecord);
        m_rows = std::move(rows);
        m_currency = deliveryDisplayCurrency(stored, *m_rates);
        m_errorText.reset();
        convert();
    } catch (...) {
        // A failure that belongs to an older identity, or to a destroyed widget, must not show an
        // error for the current one.
        if (!self || generation != m_generation)
            co_return;
        m_errorText = failureText();
    }
    m_loading = false;
    render();
}

void DeliveryConvertedSummary::convert() {
    // This does nothing until rates, rows and currency are all known. The totals then keep their
    // previous values.
    if (!m_rates || !m_rows || !m_currency)
        return;
    DeliveryConvertedGroups converted = convertDeliveryGroups(*m_rows, *m_rates, *m_currency);
    m_totals = std::move(converted.totals);
    m_groups = std::move(converted.groups);
    // render reads m_groupTotals by the same index as m_groups.
    m_groupTotals = std::move(converted.groupTotals);
}

void DeliveryConvertedSummary::chooseCurrency(const QString& code) {
    // A pick before the first rates arrive, an empty code, or the code already in use does
    // nothing. Nothing is then converted or stored twice.
    if (!m_rates || code.isEmpty() || (m_currency && *m_currency == code))
        return;
    // Applied at once, then remembered; a store that refuses it changes nothing here.
    m_currency = code;
    convert();
    render();
    if (m_source.storeCurrency) {
        try {
            m_source.storeCurrency(code);
        } catch (...) {
        }
    }
}

void DeliveryConvertedSummary::render() {
    // m_loading plays no part here: a load in progress keeps showing the last ready figures.
    const bool ready = m_rates && m_rows && m_currency;
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    m_progress->setVisible(!m_errorText && !ready);
    m_figures->setVisible(!m_errorText && ready);
    if (!ready || m_errorText)
        return;

    const QStringList codes = m_rates->currencies();
    // The entries are rebuilt only when the rate list changes, so an ordinary render leaves the
    // drop-down's list as it is.
    if (codes != m_codes) {
        m_codes = codes;
        QList<GlassDropdownEntry> entries;
        for (const QString& code : codes)
            entries.append({.value = code, .text = code, .icon = {}, .searchLabel = code});
        m_currencyField->setEntries(entries);
    }
    m_currencyField->setValue(*m_currency);

    // For missing currencies {"USD", "GBP"}, the label ends in "USD, GBP". The label is hidden
    // when the list is empty.
    m_missing->setText(u"Sans taux Taluvra, non inclus : "_s + m_totals.missing.join(u", "_s));
    m_missing->setVisible(!m_totals.missing.isEmpty());
    m_grid->setTotals(m_totals, *m_currency);
    m_heading->setVisible(!m_groups.isEmpty());

    // Cards are reused by position. Surplus ones are deleted from the end, and the column forgets
    // them through its ChildRemoved handling.
    while (m_cards.size() > m_groups.size())
        delete m_cards.takeLast();
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (i == m_cards.size()) {
            auto* card = new DeliveryCourierTile(22, m_loader, m_cardColumn);
            card->setObjectName(u"summaryGroupCard"_s);
            // A group with an empty id gets leads false, so clicking its card emits nothing.
            connect(card, &QAbstractButton::clicked, this, [this, card] {
                if (card->leads())
                    Q_EMIT courierChosen(card->key());
            });
            m_cards.append(card);
        }
        const DeliveryCourierGroup& group = m_groups.at(i);
        m_cards.at(i)->setContent(group.id, group.label, m_photos.value(group.id),
                                  deliveryCourierGroupLine(m_groupTotals.at(i), *m_currency),
                                  !group.id.isEmpty());
    }
    m_cardColumn->setTiles(m_cards);
    m_cardColumn->setVisible(!m_cards.isEmpty());
}
