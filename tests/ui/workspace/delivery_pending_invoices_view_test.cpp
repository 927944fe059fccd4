// The waiting invoices of the orders tab on a loader the tests answer by hand: when it reads, which answer
// counts, what a failure keeps, and what the section shows.

#include "presentation/workspace/delivery_pending_invoices.h"
#include "task_runner.h"

#include <QCoroTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Key of one shop's pending invoices. Another key, as in the last section test, stands for another
// shop.
const QString kKey = u"pending:w1:s1"_s;

// A waiting-invoice row whose delivery id is "invoice:<number>". Cards show it as "Facture
// <number>", and the status defaults to waiting_catalog.
Record invoice(const QString& number, const QString& status = u"waiting_catalog"_s) {
    return Record{{u"source_type"_s, u"invoice_waiting"_s},
                  {u"delivery_id"_s, QString(u"invoice:"_s + number)},
                  {u"invoice_number"_s, number},
                  {u"intake_status"_s, status}};
}

// Reads that stay open until the test answers or fails them, in call order.
struct Reads {
    struct Read {
        // Unset answer and failed false together mean the read is still open.
        std::optional<Records> answer;
        bool failed = false;
    };
    // Indexed in call order, so the tests answer "read 0", "read 1" and so on.
    QList<Read> reads;

    // The index must name a read already started; the tests check calls() first.
    void answer(qsizetype index, Records rows) { reads[index].answer = std::move(rows); }
    void fail(qsizetype index) { reads[index].failed = true; }
};

// Registers its read before the first suspension, so calls() counts it as soon as the loader runs.
// It then polls every 2 ms. If the read is failed it throws even when an answer is also set, and
// otherwise it returns a copy of the answer.
QCoro::Task<Records> openRead(std::shared_ptr<Reads> reads) {
    const qsizetype index = reads->reads.size();
    reads->reads.append(Reads::Read{});
    const std::chrono::milliseconds tick{2};
    while (!reads->reads[index].answer && !reads->reads[index].failed)
        co_await QCoro::sleepFor(tick);
    if (reads->reads[index].failed)
        throw std::runtime_error("unreachable backend");
    const Records rows = *reads->reads[index].answer;
    co_return rows;
}

struct Fixture {
    // Shared with every coroutine started by loader(), which keeps a copy of the pointer while it
    // polls.
    std::shared_ptr<Reads> reads = std::make_shared<Reads>();
    QWidget host;
    // Added to the host's layout below, so the host becomes its parent and deletes it.
    DeliveryPendingInvoices* section = new DeliveryPendingInvoices;

    // shown false starts the host hidden, for the test that reads only once the tab is shown.
    explicit Fixture(bool shown = true) {
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(section);
        host.resize(560, 800);
        if (shown)
            host.show();
    }
    ~Fixture() {
        // Reads left open end here, so that none outlives its test.
        for (Reads::Read& read : reads->reads)
            read.failed = read.failed || !read.answer;
        spinFor(20);
    }

    DeliveryPendingInvoices::Loader loader() const {
        // Forwards to a coroutine of its own, so that a read outlives the loader it came from.
        return [reads = reads] { return openRead(reads); };
    }
    // Number of reads started, answered or not.
    qsizetype calls() const { return reads->reads.size(); }
    QStringList titles() const {
        QStringList out;
        for (DeliveryPendingInvoiceCard* card : section->cards())
            out.append(card->title());
        return out;
    }
    bool settled(const QStringList& expected) {
        // Returns whether the titles reached the expected list before spinUntil gave up.
        return spinUntil([&] { return titles() == expected; });
    }
};

} // namespace

TEST(DeliveryPendingInvoices, WithoutLoaderShowsNothingAndReadsNothing) {
    Fixture f;
    // An empty loader with two different stamps must start no read and keep the section hidden.
    f.section->setState(kKey, {}, u"t1"_s);
    f.section->setState(kKey, {}, u"t2"_s);
    spinFor(20);
    EXPECT_EQ(f.calls(), 0);
    EXPECT_FALSE(f.section->isVisible());
}

TEST(DeliveryPendingInvoices, ReadsOnlyOnceShownThenAtEachNewStamp) {
    // Host hidden, so the section is not shown when the first stamp arrives.
    Fixture f(false);
    f.section->setState(kKey, f.loader(), u"t1"_s);
    spinFor(20);
    EXPECT_EQ(f.calls(), 0) << "a hidden tab reads nothing";

    f.host.show();
    ASSERT_TRUE(spinUntil([&] { return f.calls() == 1; }));
    f.reads->answer(0, {invoice(u"A-1"_s)});
    ASSERT_TRUE(f.settled({u"Facture A-1"_s}));

    f.section->setState(kKey, f.loader(), u"t1"_s);
    spinFor(20);
    EXPECT_EQ(f.calls(), 1) << "the same stamp reads nothing";
    f.section->setState(kKey, f.loader(), u"t2"_s);
    // Checked with no spin: a new stamp starts its read at once, and openRead registers before
    // suspending.
    ASSERT_EQ(f.calls(), 2);
    f.reads->answer(1, {invoice(u"A-1"_s), invoice(u"A-2"_s)});
    EXPECT_TRUE(f.settled({u"Facture A-1"_s, u"Facture A-2"_s}));

    // A refresh while the tab is hidden is read when it comes back.
    f.host.hide();
    // A new stamp while hidden starts nothing; showing the host again starts that read, the third.
    f.section->setState(kKey, f.loader(), u"t3"_s);
    spinFor(20);
    EXPECT_EQ(f.calls(), 2);
    f.host.show();
    EXPECT_TRUE(spinUntil([&] { return f.calls() == 3; }));
}

TEST(DeliveryPendingInvoices, AnswerOfASupersededReadIsIgnored) {
    Fixture f;
    f.section->setState(kKey, f.loader(), u"t1"_s);
    // Two stamps back to back start two reads. The newer one is answered first and the older one
    // later.
    f.section->setState(kKey, f.loader(), u"t2"_s);
    ASSERT_EQ(f.calls(), 2);
    f.reads->answer(1, {invoice(u"NEW"_s)});
    ASSERT_TRUE(f.settled({u"Facture NEW"_s}));
    f.reads->answer(0, {invoice(u"OLD-1"_s), invoice(u"OLD-2"_s)});
    // Gives the stale answer time to arrive; the titles must not change.
    spinFor(40);
    EXPECT_EQ(f.titles(), QStringList{u"Facture NEW"_s});
}

TEST(DeliveryPendingInvoices, FailureKeepsTheListAndAsksToRefresh) {
    Fixture f;
    // Nothing known yet: the title counts 0 and the warning shows.
    f.section->setState(kKey, f.loader(), u"t1"_s);
    // Failing the first read with nothing known leaves the section visible, counting 0, with the
    // warning note.
    f.reads->fail(0);
    ASSERT_TRUE(spinUntil([&] { return f.section->isFailed(); }));
    EXPECT_TRUE(f.section->isVisible());
    EXPECT_EQ(f.section->titleLabel()->text(), u"Factures à préparer · 0"_s);
    EXPECT_EQ(f.section->noteLabel()->text(),
              u"Factures Ardisto en attente non vérifiées : réactualisez la boutique."_s);

    f.section->setState(kKey, f.loader(), u"t2"_s);
    // waiting_address rows bring back the normal note and clear the failed state.
    f.reads->answer(1, {invoice(u"A-1"_s, u"waiting_address"_s)});
    ASSERT_TRUE(f.settled({u"Facture A-1"_s}));
    EXPECT_FALSE(f.section->isFailed());
    EXPECT_EQ(
        f.section->noteLabel()->text(),
        u"Factures Ardisto émises qui deviendront des commandes dès que l’étape indiquée sera faite."_s);

    f.section->setState(kKey, f.loader(), u"t3"_s);
    // A later failure keeps the last good list and its count of 1, but the note turns back to the
    // warning.
    f.reads->fail(2);
    ASSERT_TRUE(spinUntil([&] { return f.section->isFailed(); }));
    EXPECT_EQ(f.titles(), QStringList{u"Facture A-1"_s});
    EXPECT_EQ(f.section->titleLabel()->text(), u"Factures à préparer · 1"_s);
    EXPECT_EQ(f.section->noteLabel()->text(),
              u"Factures Ardisto en attente non vérifiées : réactualisez la boutique."_s);
}

TEST(DeliveryPendingInvoices, LosingTheLoaderEmptiesAtOnceAndAnotherKeyStartsAfresh) {
    Fixture f;
    f.section->setState(kKey, f.loader(), u"t1"_s);
    f.reads->answer(0, {invoice(u"A-1"_s)});
    ASSERT_TRUE(f.settled({u"Facture A-1"_s}));

    // A read in flight when the rights go changes nothing afterwards.
    f.section->setState(kKey, f.loader(), u"t2"_s);
    // Same stamp without a loader empties the section at once, with no spin. The answer to read 1
    // then arrives and is dropped.
    f.section->setState(kKey, {}, u"t2"_s);
    EXPECT_TRUE(f.section->invoices().isEmpty());
    EXPECT_FALSE(f.section->isVisible());
    f.reads->answer(1, {invoice(u"LATE"_s)});
    spinFor(40);
    EXPECT_TRUE(f.section->cards().isEmpty());

    // Same stamp t2 as before, yet the returning loader starts a read: losing the loader means a
    // repeated stamp is no longer skipped.
    f.section->setState(kKey, f.loader(), u"t2"_s);
    ASSERT_EQ(f.calls(), 3) << "the loader coming back reads";
    f.reads->answer(2, {invoice(u"A-1"_s)});
    ASSERT_TRUE(f.settled({u"Facture A-1"_s}));

    // Another shop: the previous one's invoices and warning go at once, and its read in flight is dropped.
    f.section->setState(kKey, f.loader(), u"t3"_s);
    // Read 3 starts for s1, then the s2 key with the same stamp starts read 4, five reads in all.
    // Only read 4's answer may show.
    f.section->setState(u"pending:w1:s2"_s, f.loader(), u"t3"_s);
    EXPECT_TRUE(f.section->invoices().isEmpty());
    EXPECT_FALSE(f.section->isVisible());
    ASSERT_EQ(f.calls(), 5);
    f.reads->answer(3, {invoice(u"S1"_s)});
    f.reads->answer(4, {invoice(u"S2"_s)});
    EXPECT_TRUE(f.settled({u"Facture S2"_s}));
    // Lets a late answer to read 3 land, if it were going to; the list must stay S2.
    spinFor(20);
    EXPECT_EQ(f.titles(), QStringList{u"Facture S2"_s});
}

TEST(DeliveryPendingInvoices, CardsShowBackendTextAsPlainTextAndAreUpdatedInPlace) {
    Fixture f;
    // A number containing markup, to check that backend text is never rendered as rich text.
    Record city = invoice(u"<b>AKW-9001</b>"_s, u"waiting_address"_s);
    city.insert(u"destination"_s, Record{{u"city"_s, u"Douala"_s}});
    f.section->setState(kKey, f.loader(), u"t1"_s);
    f.reads->answer(0, {city, invoice(u"B-2"_s)});
    ASSERT_TRUE(f.settled({u"Facture <b>AKW-9001</b>"_s, u"Facture B-2"_s}));
    const QList<QLabel*> labels = f.section->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // Only labels whose object name starts with pendingInvoice are checked.
        if (label->objectName().startsWith(u"pendingInvoice"_s)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    const DeliveryPendingInvoiceCard* first = f.section->cards().first();
    // For waiting_address the first line is the address step, and the destination city follows.
    EXPECT_EQ(first->lines(), (QStringList{u"Adresse de livraison à compléter dans Ardisto"_s, u"Douala"_s}));
    EXPECT_EQ(f.section->titleLabel()->text(), u"Factures à préparer · 2"_s);

    f.section->setState(kKey, f.loader(), u"t2"_s);
    f.reads->answer(1, {invoice(u"C-3"_s)});
    ASSERT_TRUE(f.settled({u"Facture C-3"_s}));
    // Same pointer as before the second read: the card is updated, not replaced.
    EXPECT_EQ(f.section->cards().first(), first) << "the card is reused";
}

TEST(DeliveryPendingInvoiceCard, LinesWrapOnlyWhenTheyDoNotFit) {
    DeliveryPendingInvoiceCard card;
    card.setTexts(u"Facture A-1"_s, {u"Adresse de livraison à compléter dans Ardisto"_s, u"Douala"_s});
    // Same width twice gives the same height. A narrow width wraps the long line and grows taller,
    // and dropping a line shrinks it.
    const int wide = card.heightForWidth(900);
    EXPECT_EQ(card.heightForWidth(900), wide) << "kept for that width";
    EXPECT_GT(card.heightForWidth(160), wide) << "the long line wraps in a narrow card";
    card.setTexts(u"Facture A-1"_s, {u"Douala"_s});
    EXPECT_LT(card.heightForWidth(900), wide) << "one line less";
}
