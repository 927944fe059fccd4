// Handover proofs against the local backend, through the gate and the proof dialog as the order actions use
// them: a shop requiring a photo stops a courier's declaration until one is recorded (picked, streamed to the
// storage, attached, listed); the proof then reads back through its signed link, and the owner records the
// customer's consent.
#include "application/delivery_handover.h"
#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/delivery_repository.h"
#include "data/execute_delivery_mutation.h"
#include "data/handover_video_repository.h"
#include "domain/orders/delivery_mutation.h"
#include "fake_desktop.h"
#include "integration_shop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/handover/delivery_handover_dialog.h"
#include "presentation/handover/handover_proof_dialog.h"
#include "presentation/shell/navigator.h"
#include "task_runner.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

class HandoverScreensIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own shop from IntegrationShop::create with one courier in it, so the
        // storage count and the proofs it checks belong to this test alone; the navigator is the
        // window the gate's dialogs open over.
        HandoverVideoRepository::forgetRequirements();
        shop = IntegrationShop::create(backend, u"Intégration remise"_s);
        courierEmail = uniqueEmail(u"livreur"_s);
        courierId = IntegrationShop::createUser(backend, courierEmail, u"Yves"_s, u"Livreur"_s);
        shop.addCourier(backend, courierId, courierEmail, u"Yves Livreur"_s);
        navigator.resize(900, 700);
        navigator.show();
    }
    // Pops whatever the gate pushed, then lets the event loop run for 50 ms so that pending work
    // settles before the fixture's members, the navigator among them, are destroyed.
    void TearDown() override {
        navigator.popToRoot();
        spinFor(50);
    }

    // Each call makes a new client with its own in-memory secret store, so the owner's and the
    // courier's sessions stay apart. The vector holds unique_ptrs, so the returned reference stays
    // valid when later calls grow the vector.
    BackendClient& signedIn(const QString& email) {
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        clients.push_back(std::make_unique<BackendClient>(&http, options));
        BackendClient& client = *clients.back();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a function that returns a reference.
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        // shop.password is the demo password that IntegrationShop::createUser gives every account,
        // the courier's included.
        EXPECT_FALSE(
            valueOf(run(client.auth().signInWithPassword(email, shop.password))).accessToken.isEmpty());
        return client;
    }

    // The order claimed by the courier; its row and scope as the courier reads them.
    std::pair<Record, Record> claimedOrder(BackendClient& courier) {
        // Ordered 60 minutes before the business clock, which is addOrder's default.
        const QString order = shop.addOrder(backend, u"REM-1"_s);
        auto repository = std::make_shared<DeliveryRepository>(courier);
        Record scope;
        // Keeps the context of this test's store. When none matches, scope stays an empty Record
        // and the claim below is built on it.
        for (const Record& candidate : valueOf(run(repository->contexts(std::chrono::seconds(20)))))
            if (textOf(candidate, u"store_id") == shop.store)
                scope = candidate;
        // Reads a whole snapshot each time and returns the order's row, or an empty Record when
        // the order is not in it. It is called once before the claim, for the row the mutation is
        // built from, and once after, to see that the courier now holds the order.
        const auto rowOf = [&] {
            const DeliveryReadSnapshot read = valueOf(run(
                readDeliverySnapshot(repository, scope, std::nullopt, u"all"_s, [] { return true; }), 30000));
            for (const Record& row : read.deliveries)
                if (textOf(row, u"delivery_id") == order)
                    return row;
            return Record{};
        };
        const Record claim = newDeliveryMutation(scope, rowOf(), u"claim"_s, std::nullopt, std::nullopt);
        valueOf(run(executeDeliveryMutation(repository, claim)));
        const Record row = rowOf();
        EXPECT_TRUE(isTrue(row, u"is_mine"));
        return {row, scope};
    }

    // Counts only objects whose name starts with this test's workspace id and a slash, the same
    // prefix that the proof's object_path carries, so uploads by suites running side by side on
    // the backend are not counted.
    qint64 storedObjects() {
        return backend
            .sqlValue(u"select count(*) from storage.objects where name like $1 || '/%'"_s, {shop.workspace})
            .toLongLong();
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::vector<std::unique_ptr<BackendClient>> clients;
    IntegrationShop shop;
    QString courierEmail;
    QString courierId;
    FakeDesktop desktop;
    Navigator navigator{new QLabel(u"Commandes"_s)};
};

// A real PNG of at least 1024 bytes (noise does not compress).
QString pngFile(QTemporaryDir& dir) {
    // Each pixel gets the next value of a fixed-seed congruential sequence that wraps at 2^32
    // through unsigned arithmetic, so every run writes the same image. 48 × 48 pixels of noise
    // keep the PNG above the 1024 bytes the test asserts.
    QImage image(48, 48, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) & 0xffffff);
    const QString path = dir.filePath(u"remise.png"_s);
    image.save(path, "PNG");
    return path;
}

} // namespace

TEST_F(HandoverScreensIntegrationTest, APhotoRequiredStopsTheDeclarationUntilOneIsRecordedThenReadsBack) {
    BackendClient& ownerClient = signedIn(shop.ownerEmail);
    HandoverVideoRepository owner(ownerClient, shop.ownerId);
    const Record saved = valueOf(run(owner.savePolicy(shop.workspace, true, false)));
    ASSERT_TRUE(isTrue(saved, u"photo_required"));

    BackendClient& courierClient = signedIn(courierEmail);
    // The courier side of the handover, backed by a repository signed in as the courier.
    const auto handover =
        repositoryDeliveryHandover(std::make_shared<HandoverVideoRepository>(courierClient, courierId));
    const auto [row, scope] = claimedOrder(courierClient);
    const QString deliveryId = textOf(row, u"delivery_id");

    // Started rather than run: the gate waits on the dialog it opens, and the test drives that
    // dialog while the gate is pending, then reads gate->done and gate->value afterwards.
    auto gate = start(handoverVideoReady(navigator.rootPage(), nullptr, scope, row, handover));
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<HandoverProofDialog*>(navigator.topDialog()); }, 30000));
    QPointer<HandoverProofDialog> dialog = qobject_cast<HandoverProofDialog*>(navigator.topDialog());
    // The dialog is busy while it loads; its text and buttons are only read once it is not.
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy(); }, 30000));
    EXPECT_TRUE(
        dialog->introductionText().startsWith(u"Obligatoire avant de valider : une photo de la commande"_s));
    // The button reads "Annuler" while the required photo is missing; once a photo is recorded,
    // the same button reads "Terminé".
    EXPECT_EQ(dialog->closeButton()->text(), u"Annuler"_s);

    // Too small a file is refused before anything reaches the storage.
    QTemporaryDir dir;
    QFile tiny(dir.filePath(u"petit.jpg"_s));
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    // 1023 bytes, one below the size the accepted photo is asserted to reach.
    tiny.write(QByteArray(1023, 'x'));
    tiny.close();
    // The fake desktop returns this path to the dialog's next file pick.
    desktop.nextPick = tiny.fileName();
    dialog->photoButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy(); }, 30000));
    EXPECT_EQ(dialog->errorText(), u"Fichier vide ou de plus de 50 Mo."_s);
    // Zero objects under the workspace prefix shows that the refusal came before any upload.
    EXPECT_EQ(storedObjects(), 0);

    const QString photo = pngFile(dir);
    const qint64 photoSize = QFileInfo(photo).size();
    ASSERT_GE(photoSize, 1024);
    desktop.nextPick = photo;
    dialog->photoButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy(); }, 60000));
    EXPECT_EQ(dialog->errorText(), QString());
    ASSERT_EQ(dialog->entries().size(), 1);
    // The size is shown in Mo with one decimal, so a photo of a few kilobytes reads 0.0.
    EXPECT_EQ(dialog->entries()[0]->findChild<QLabel*>(u"handover-proof-title"_s)->text(),
              u"Photo 1 · 0.0 Mo"_s);
    EXPECT_EQ(storedObjects(), 1);
    ASSERT_EQ(dialog->closeButton()->text(), u"Terminé"_s);
    dialog->closeButton()->click();
    // Closing after a photo is recorded ends the gate with true, which lets the declaration go on.
    ASSERT_TRUE(spinUntil([&] { return gate->done; }));
    EXPECT_EQ(gate->value, true);

    // Now present: the gate lets the declaration go on without a dialog.
    EXPECT_EQ(run(handoverVideoReady(navigator.rootPage(), nullptr, scope, row, handover), 30000).value,
              true);
    EXPECT_FALSE(navigator.topDialog());

    // The owner sees the proof, reads it back through its signed link and records the consent.
    const Record listed = valueOf(run(owner.list(shop.workspace, deliveryId), 30000));
    // The owner may manage the proofs; the second test shows the courier reading the policy
    // without that right.
    EXPECT_TRUE(isTrue(listed, u"can_manage"));
    const Records proofs = listOf(listed, u"videos");
    ASSERT_EQ(proofs.size(), 1);
    EXPECT_EQ(textOf(proofs[0], u"media_kind"), u"photo"_s);
    EXPECT_EQ(proofs[0].value(u"size_bytes").toInteger(), photoSize);
    // Stored under workspace/delivery/, with the picked file's extension kept.
    EXPECT_TRUE(textOf(proofs[0], u"object_path").startsWith(shop.workspace + u"/"_s + deliveryId + u"/"_s));
    EXPECT_TRUE(textOf(proofs[0], u"object_path").endsWith(u".png"_s));

    const QString link = valueOf(run(owner.signedUrl(textOf(proofs[0], u"object_path")), 30000));
    // A plain GET through the shared HTTP client, with no session attached, must return the exact
    // bytes of the picked file.
    const HttpResponse read = valueOf(run(http.get(QUrl(link)), 30000));
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.mediaType(), "image/png");
    QFile original(photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.body, original.readAll());

    // Consent and a note are set on the proof's id, then read back from a fresh list.
    succeeded(run(owner.setTestimonial(shop.workspace, textOf(proofs[0], u"id"), true, u"Écrit"_s), 30000));
    const Record consented =
        listOf(valueOf(run(owner.list(shop.workspace, deliveryId), 30000)), u"videos")[0];
    EXPECT_TRUE(isTrue(consented, u"testimonial_consent"));
    EXPECT_EQ(textOf(consented, u"consent_note"), u"Écrit"_s);
}

// The workspace starts with both requirements off, as inserted by IntegrationShop::create. After
// the courier's save is refused, the requirements still read back equal to a default
// HandoverRequirements.
TEST_F(HandoverScreensIntegrationTest, OnlyTheOwnerMayChangeThePolicy) {
    BackendClient& courierClient = signedIn(courierEmail);
    HandoverVideoRepository courier(courierClient, courierId);
    const Record policy = valueOf(run(courier.policy(shop.workspace), 30000));
    EXPECT_FALSE(isTrue(policy, u"can_manage"));
    EXPECT_TRUE(errorAs<BackendError>(run(courier.savePolicy(shop.workspace, true, true), 30000)));
    EXPECT_EQ(valueOf(run(courier.requirements(shop.workspace), 30000)), HandoverRequirements{});
}
