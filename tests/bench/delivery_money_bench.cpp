// Throughput of the money formatter on a realistic mix of amounts and currencies.
// Target: more than 500 000 amounts per second on a release build.
#include "domain/money/delivery_money.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

struct Item {
    MinorAmount amount;
    QString code;
    QString text;
};

// A fixed mix: mostly everyday amounts in the shop currencies (XAF, EUR), some three-decimal
// currencies, lower-case codes, negatives, a code outside the table, and a few amounts beyond
// 64 bits.
std::vector<Item> mix() {
    std::mt19937_64 random(20240503);
    const QString codes[] = {u"XAF"_qs, u"XAF"_qs, u"XAF"_qs, u"EUR"_qs, u"EUR"_qs, u"eur"_qs,
                             u"XOF"_qs, u"USD"_qs, u"KWD"_qs, u"tnd"_qs, u"ABC"_qs, u"MGA"_qs};
    std::vector<Item> items;
    items.reserve(4096);
    for (int i = 0; i < 4096; ++i) {
        const QString& code = codes[random() % std::size(codes)];
        MinorAmount amount;
        switch (random() % 10) {
        case 0: // small change
            amount = static_cast<long long>(random() % 100);
            break;
        case 1: // a refund or correction
            amount = -static_cast<long long>(random() % 10'000'000);
            break;
        case 2: // shop-level totals
            amount = static_cast<long long>(random() % 100'000'000'000LL);
            break;
        case 3: // up to 2^53
            amount = static_cast<long long>(random() % 9'007'199'254'740'991LL);
            break;
        case 4: // beyond 64 bits, rare in practice
            amount = MinorAmount(static_cast<long long>(random() >> 1)) * MinorAmount(1'000'000'000'000LL);
            break;
        default: // an order's price
            amount = static_cast<long long>(random() % 5'000'000);
            break;
        }
        items.push_back({amount, code, deliveryMinorAmountText(amount)});
    }
    return items;
}

const std::vector<Item>& items() {
    static const std::vector<Item> value = mix();
    return value;
}

void BM_FormatDeliveryMoney(benchmark::State& state) {
    const std::vector<Item>& list = items();
    std::size_t i = 0;
    for (auto _ : state) {
        const Item& item = list[i++ & (list.size() - 1)];
        benchmark::DoNotOptimize(formatDeliveryMoney(item.amount, item.code));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDeliveryMoney);

// Everyday amounts only (magnitudes within 64 bits), the fast path.
void BM_FormatDeliveryMoneyEveryday(benchmark::State& state) {
    const MinorAmount amounts[] = {MinorAmount(250000), MinorAmount(-7), MinorAmount(1234567),
                                   MinorAmount(0)};
    const QString codes[] = {u"XAF"_qs, u"EUR"_qs, u"KWD"_qs, u"eur"_qs};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatDeliveryMoney(amounts[i & 3], codes[(i >> 2) & 3]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDeliveryMoneyEveryday);

// Parse and format, as every card does with the backend's decimal texts.
void BM_DeliveryMoneyText(benchmark::State& state) {
    const std::vector<Item>& list = items();
    std::size_t i = 0;
    for (auto _ : state) {
        const Item& item = list[i++ & (list.size() - 1)];
        benchmark::DoNotOptimize(deliveryMoneyText(item.text, item.code));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliveryMoneyText);

void BM_DeliveryMinorAmountText(benchmark::State& state) {
    const std::vector<Item>& list = items();
    std::size_t i = 0;
    for (auto _ : state) {
        const Item& item = list[i++ & (list.size() - 1)];
        benchmark::DoNotOptimize(deliveryMinorAmount(QStringView(item.text)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeliveryMinorAmountText);

} // namespace
