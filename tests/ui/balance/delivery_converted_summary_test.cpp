// The balance in a display currency: its states (loading, failure, missing rates), the groups per
// courier (a long list in a scroll area shows its cards as they come near the view), the remembered
// currency, and when it loads: only while shown, once per identity, keeping the previous figures on
// screen while the next ones load.

#include "presentation/balance/delivery_converted_summary.h"
#include "presentation/balance/delivery_courier_tile.h"
#include "presentation/balance/delivery_metric_grid.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int waitLimit = 5000;

Record json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The backend as the summary sees it: each read can be held, and can fail.
struct Backend {
    Record rates = json(R"({"shop_currency":"xaf","rates":[{"currency_code":"EUR","rate_fcfa":655.957}]})");
    Record dashboard;
    bool hold = false;
    bool fail = false;
    int ratesReads = 0;
    int dashboardReads = 0;
    std::optional<QString> stored;
    QStringList written;
};

QCoro::Task<Record> answer(std::shared_ptr<Backend> backend, bool rates) {
    rates ? ++backend->ratesReads : ++backend->dashboardReads;
    while (backend->hold)
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    if (backend->fail)
        throw std::runtime_error("refused");
    Record out = rates ? backend->rates : backend->dashboard;
    co_return out;
}

DeliveryConvertedSummary::Source sourceOf(const std::shared_ptr<Backend>& backend) {
    DeliveryConvertedSummary::Source source;
    source.rates = [backend] { return answer(backend, true); };
    source.dashboard = [backend] { return answer(backend, false); };
    source.storedCurrency = [backend] { return backend->stored; };
    source.storeCurrency = [backend](const QString& code) { backend->written.append(code); };
    return source;
}

Record row(const QJsonValue& courier, const QJsonValue& label, const char* currency, const char* sold,
           const char* toDeposit) {
    return Record{{u"courier_member_id"_s, courier},
                  {u"courier_label"_s, label},
                  {u"currency_code"_s, QString::fromUtf8(currency)},
                  {u"sold_minor"_s, QString::fromUtf8(sold)},
                  {u"cash_to_deposit_minor"_s, QString::fromUtf8(toDeposit)}};
}

Record dashboardOf(const Records& rows) {
    QJsonArray list;
    for (const Record& r : rows)
        list.append(r);
    return Record{{u"rows"_s, list}};
}

struct Fixture {
    std::shared_ptr<Backend> backend = std::make_shared<Backend>();
    DeliveryConvertedSummary summary;

    Fixture() { summary.resize(900, 700); }
    void show() {
        summary.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&summary));
    }
    void setIdentity(const QString& identity, const QString& shop = u"w1:s1"_s) {
        summary.setState(identity, shop, sourceOf(backend), {{u"m1"_s, std::nullopt}});
    }
    bool settled() {
        return QTest::qWaitFor([&] { return !summary.isLoading(); }, waitLimit);
    }
    QString amount(int tile) const { return summary.grid()->amountLabels().at(tile)->text(); }
};

} // namespace

TEST(DeliveryConvertedSummary, ConvertsGroupsAndNamesCurrenciesWithoutRate) {
    Fixture f;
    f.backend->dashboard = dashboardOf({
        row(u"m1"_s, u"Jean"_s, "XAF", "1000", "500"),
        row(u"m1"_s, u"Jean Mbarga"_s, "EUR", "4550", "0"),
        row(QJsonValue::Null, QJsonValue::Null, "XOF", "9000", "0"),
    });
    f.show();
    f.setIdentity(u"summary:a"_s);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.summary.figures()->isVisible());
    EXPECT_FALSE(f.summary.progress()->isVisible());
    EXPECT_EQ(f.summary.displayCurrency(), std::optional<QString>(u"XAF"_s));
    EXPECT_EQ(f.summary.missingLabel()->text(), u"Sans taux Taluvra, non inclus : XOF"_s);
    EXPECT_TRUE(f.summary.missingLabel()->isVisible());
    EXPECT_EQ(f.amount(0), deliveryMoneyText(u"30846", u"XAF")); // XOF left out
    EXPECT_EQ(f.summary.currencyField()->displayedText(), u"XAF"_s);

    ASSERT_EQ(f.summary.groupCards().size(), 2);
    EXPECT_TRUE(f.summary.groupsHeading()->isVisible());
    DeliveryCourierTile* jean = f.summary.groupCards().at(0);
    DeliveryCourierTile* none = f.summary.groupCards().at(1);
    EXPECT_EQ(jean->title(), u"Jean Mbarga"_s);
    EXPECT_EQ(none->title(), u"Commandes non affectées"_s);
    EXPECT_FALSE(none->leads());
    QSignalSpy chosen(&f.summary, &DeliveryConvertedSummary::courierChosen);
    QTest::mouseClick(none, Qt::LeftButton);
    QTest::mouseClick(jean, Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"m1"_s);

    // Another display currency applies at once and is remembered.
    f.summary.chooseCurrency(u"EUR"_s);
    EXPECT_EQ(f.amount(0), deliveryMoneyText(u"4702", u"EUR")); // 1 000 XAF + 45,50 EUR
    EXPECT_EQ(f.backend->written, QStringList{u"EUR"_s});
}

TEST(DeliveryConvertedSummary, EmptyRowsShowZerosAndNoGroups) {
    Fixture f;
    f.backend->stored = u"NGN"_s; // no longer in the rates: the shop's currency
    f.backend->dashboard = json(R"({"rows":null})");
    f.show();
    f.setIdentity(u"summary:a"_s);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.summary.displayCurrency(), std::optional<QString>(u"XAF"_s));
    for (int tile = 0; tile < 6; ++tile)
        EXPECT_EQ(f.amount(tile), deliveryMoneyText(u"0", u"XAF"));
    EXPECT_FALSE(f.summary.groupsHeading()->isVisible());
    EXPECT_FALSE(f.summary.missingLabel()->isVisible());
}

TEST(DeliveryConvertedSummary, LoadsWhileShownAndKeepsFiguresDuringTheNextLoad) {
    Fixture f;
    f.backend->dashboard = dashboardOf({row(u"m1"_s, u"Jean"_s, "XAF", "1000", "0")});
    f.setIdentity(u"summary:a"_s);
    QTest::qWait(20);
    EXPECT_EQ(f.backend->ratesReads, 0) << "hidden: nothing is read";
    f.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.backend->dashboardReads == 1; }, waitLimit));
    ASSERT_TRUE(f.settled());
    f.setIdentity(u"summary:a"_s); // the same identity: no new read
    QTest::qWait(20);
    EXPECT_EQ(f.backend->ratesReads, 1);

    // A refresh: the new read is held, the previous figures stay, without a progress bar.
    f.backend->hold = true;
    f.backend->dashboard = dashboardOf({row(u"m1"_s, u"Jean"_s, "XAF", "2500", "0")});
    f.setIdentity(u"summary:b"_s);
    EXPECT_TRUE(f.summary.isLoading());
    EXPECT_TRUE(f.summary.figures()->isVisible());
    EXPECT_FALSE(f.summary.progress()->isVisible());
    EXPECT_EQ(f.amount(0), deliveryMoneyText(u"1000", u"XAF"));
    // A later identity supersedes the held read; only its answer is shown.
    f.backend->dashboard = dashboardOf({row(u"m1"_s, u"Jean"_s, "XAF", "4000", "0")});
    f.setIdentity(u"summary:c"_s);
    f.backend->hold = false;
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.amount(0), deliveryMoneyText(u"4000", u"XAF"));

    // Hidden: identities pile up without reads; shown again: one read of the last.
    f.summary.hide();
    const int reads = f.backend->ratesReads;
    f.setIdentity(u"summary:d"_s);
    f.setIdentity(u"summary:e"_s);
    QTest::qWait(20);
    EXPECT_EQ(f.backend->ratesReads, reads);
    f.summary.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.backend->ratesReads == reads + 1; }, waitLimit));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.backend->ratesReads, reads + 1);

    // Another shop: its figures must not stand for the new one's while it loads.
    f.backend->hold = true;
    f.setIdentity(u"summary:f"_s, u"w1:s2"_s);
    EXPECT_TRUE(f.summary.progress()->isVisible());
    EXPECT_FALSE(f.summary.figures()->isVisible());
    f.backend->hold = false;
    ASSERT_TRUE(f.settled());
}

TEST(DeliveryConvertedSummary, FailureShowsTheFixedSentenceUntilALaterLoadSucceeds) {
    Fixture f;
    f.backend->fail = true;
    f.show();
    f.setIdentity(u"summary:a"_s);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.summary.errorLabel()->isVisible());
    EXPECT_EQ(f.summary.errorLabel()->text(), u"Bilan indisponible. Réactualisez."_s);
    EXPECT_FALSE(f.summary.figures()->isVisible());
    EXPECT_FALSE(f.summary.progress()->isVisible());

    // A row that is not an object fails the whole read.
    f.backend->fail = false;
    f.backend->dashboard = json(R"({"rows":[1]})");
    f.setIdentity(u"summary:b"_s);
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.summary.errorLabel()->isVisible());

    f.backend->dashboard = dashboardOf({});
    f.setIdentity(u"summary:c"_s);
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(f.summary.errorLabel()->isVisible());
    EXPECT_TRUE(f.summary.figures()->isVisible());
}

TEST(DeliveryConvertedSummary, LongGroupListShowsCardsAsTheyComeIntoView) {
    auto backend = std::make_shared<Backend>();
    const auto couriers = [](int count) {
        Records rows;
        for (int i = 0; i < count; ++i)
            rows.append(row(u"m%1"_s.arg(i, 3, 10, QChar(u'0')), u"Livreur %1"_s.arg(i, 3, 10, QChar(u'0')),
                            "XAF", "1000", "0"));
        return dashboardOf(rows);
    };
    backend->dashboard = couriers(80);
    QScrollArea area;
    auto* summary = new DeliveryConvertedSummary;
    area.setWidget(summary);
    area.setWidgetResizable(true);
    area.resize(900, 500);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    summary->setState(u"summary:a"_s, u"w1:s1"_s, sourceOf(backend), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !summary->isLoading(); }, waitLimit));
    QCoreApplication::processEvents();

    const QList<DeliveryCourierTile*> cards = summary->groupCards();
    ASSERT_EQ(cards.size(), 80);
    EXPECT_EQ(cards.last()->title(), u"Livreur 079"_s);
    EXPECT_TRUE(cards.first()->isVisible());
    EXPECT_FALSE(cards.last()->isVisible()); // far below the view: made, not yet shown

    // At the bottom of the page the last card is shown, in view, one row below the one before it.
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 80 * cards.first()->height(); }, waitLimit));
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    DeliveryCourierTile* last = cards.last();
    ASSERT_TRUE(last->isVisible());
    const QRect inView(last->mapTo(area.viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area.viewport()->rect().contains(inView)) << inView.y();
    EXPECT_EQ(last->y() - cards.at(78)->y(), last->height() + 8);
    QSignalSpy chosen(summary, &DeliveryConvertedSummary::courierChosen);
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), u"m079"_s);

    // A refresh with fewer couriers drops the extra cards and the page shrinks by their rows.
    const int rowStep = last->height() + 8;
    const int tall = summary->sizeHint().height();
    backend->dashboard = couriers(3);
    summary->setState(u"summary:b"_s, u"w1:s1"_s, sourceOf(backend), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !summary->isLoading(); }, waitLimit));
    QCoreApplication::processEvents();
    ASSERT_EQ(summary->groupCards().size(), 3);
    for (DeliveryCourierTile* card : summary->groupCards())
        EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tall - summary->sizeHint().height() == 77 * rowStep; }, waitLimit))
        << tall - summary->sizeHint().height();
}
