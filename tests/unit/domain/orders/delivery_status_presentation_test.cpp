/*
 * Tests how delivery statuses are presented: French label, hue, icon and style, description,
 * tooltip, and light and dark colours. The last test checks the label derived from a whole row
 * through the workflow status rules. Lookup is by exact status text; anything unknown gets the "À
 * vérifier" label with blue-grey and the local_shipping icon.
 */
#include "domain/orders/delivery_status_presentation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// No parse check: malformed JSON here would yield an empty record.
Record row(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Labels, hues and icons come from separate lookups. in_transit has assigned's hue and icon but
// the unknown label, and returned has cancelled's hue and icon with the unknown label.
TEST(DeliveryStatusPresentation, VocabularyTable) {
    using Hue = DeliveryStatusHue;
    struct Case {
        const char16_t* status;
        const char16_t* label;
        Hue hue;
        const char16_t* icon;
        DeliveryStatusIconStyle style;
    };
    const auto outlined = DeliveryStatusIconStyle::outlined;
    const Case cases[] = {
        {u"planned", u"\u00c0 prendre", Hue::blue, u"move_to_inbox", outlined},
        {u"assigned", u"Attribu\u00e9", Hue::purple, u"assignment_ind", outlined},
        {u"in_transit", u"\u00c0 v\u00e9rifier", Hue::purple, u"assignment_ind", outlined},
        {u"delivered", u"Livr\u00e9", Hue::green, u"task_alt", DeliveryStatusIconStyle::filled},
        {u"deposited", u"D\u00e9pos\u00e9", Hue::teal, u"account_balance", outlined},
        {u"recovery_pending", u"\u00c0 r\u00e9cup\u00e9rer", Hue::orange, u"assignment_return", outlined},
        {u"cancelled", u"Annul\u00e9", Hue::blueGrey, u"cancel", outlined},
        {u"returned", u"\u00c0 v\u00e9rifier", Hue::blueGrey, u"cancel", outlined},
        {u"partially_delivered", u"Partiel", Hue::amber, u"inventory_2", outlined},
        {u"failed", u"\u00c0 v\u00e9rifier", Hue::blueGrey, u"local_shipping", outlined},
        {u"ready_for_pickup", u"\u00c0 v\u00e9rifier", Hue::blueGrey, u"local_shipping", outlined},
        {u"", u"\u00c0 v\u00e9rifier", Hue::blueGrey, u"local_shipping", outlined},
        {u"Planned", u"\u00c0 v\u00e9rifier", Hue::blueGrey, u"local_shipping", outlined}, // exact match only
    };
    for (const Case& c : cases) {
        const std::string status = QString::fromUtf16(c.status).toStdString();
        EXPECT_EQ(deliveryStatusLabel(c.status), QStringView(c.label)) << status;
        EXPECT_EQ(deliveryStatusPresentation(c.status).hue, c.hue) << status;
        EXPECT_EQ(deliveryStatusIcon(c.status), (DeliveryStatusIcon{QString::fromUtf16(c.icon), c.style}))
            << status;
    }
}

// The tooltip is the label, ". ", then the description. Statuses without a description keep the
// trailing space.
TEST(DeliveryStatusPresentation, DescriptionsAndTooltips) {
    EXPECT_EQ(deliveryStatusDescription(u"planned"),
              u"Facture physique \u00e9tablie, commande pas encore prise par un livreur.");
    EXPECT_EQ(
        deliveryStatusDescription(u"cancelled"),
        u"Commande annul\u00e9e apr\u00e8s r\u00e9cup\u00e9ration confirm\u00e9e, ou avant sa prise. Aucun "
        u"remboursement ni d\u00e9p\u00f4t n\u2019est suppos\u00e9.");
    EXPECT_EQ(
        deliveryStatusTooltip(u"delivered"),
        u"Livr\u00e9. Colis livr\u00e9. La validation ind\u00e9pendante et le d\u00e9p\u00f4t d\u2019argent "
        u"restent des confirmations distinctes.");
    EXPECT_EQ(
        deliveryStatusTooltip(u"partially_delivered"),
        u"Partiel. Une partie seulement des produits est livr\u00e9e ; les quantit\u00e9s restantes sont "
        u"conserv\u00e9es.");
    // No description: the label, a full stop and a space.
    EXPECT_EQ(deliveryStatusTooltip(u"in_transit"), u"\u00c0 v\u00e9rifier. ");
    EXPECT_EQ(deliveryStatusTooltip(u"zzz"), u"\u00c0 v\u00e9rifier. ");
    EXPECT_EQ(deliveryStatusDescription(u"returned"), u"");
}

// Each hue maps to a fixed ARGB value per brightness. Unknown statuses share the blue-grey pair of
// cancelled and returned.
TEST(DeliveryStatusPresentation, ColoursAreShade800LightAnd200Dark) {
    struct Case {
        const char16_t* status;
        quint32 light;
        quint32 dark;
    };
    const Case cases[] = {
        {u"planned", 0xFF1565C0, 0xFF90CAF9},
        {u"assigned", 0xFF6A1B9A, 0xFFCE93D8},
        {u"in_transit", 0xFF6A1B9A, 0xFFCE93D8},
        {u"delivered", 0xFF2E7D32, 0xFFA5D6A7},
        {u"deposited", 0xFF00695C, 0xFF80CBC4},
        {u"recovery_pending", 0xFFEF6C00, 0xFFFFCC80},
        {u"cancelled", 0xFF37474F, 0xFFB0BEC5},
        {u"returned", 0xFF37474F, 0xFFB0BEC5},
        {u"partially_delivered", 0xFFFF8F00, 0xFFFFE082},
        {u"whatever", 0xFF37474F, 0xFFB0BEC5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deliveryStatusColor(DeliveryBrightness::light, c.status), c.light)
            << QString::fromUtf16(c.status).toStdString();
        EXPECT_EQ(deliveryStatusColor(DeliveryBrightness::dark, c.status), c.dark)
            << QString::fromUtf16(c.status).toStdString();
    }
}

// The qualified name appends "_" and the style; the filled style uses the bare icon name.
TEST(DeliveryStatusPresentation, QualifiedIconNames) {
    EXPECT_EQ(deliveryStatusIcon(u"planned").qualifiedName(), u"move_to_inbox_outlined");
    EXPECT_EQ(deliveryStatusIcon(u"delivered").qualifiedName(), u"task_alt");
    EXPECT_EQ((DeliveryStatusIcon{u"task_alt"_qs, DeliveryStatusIconStyle::rounded}).qualifiedName(),
              u"task_alt_rounded");
}

// The raw row goes through the workflow status rules before labelling. in_transit becomes
// "Attribué", and returned without custody reads as cancelled. A numeric status falls back to
// planned, "À prendre".
TEST(DeliveryCommercialLabel, FollowsTheWorkflowStatus) {
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"planned"})")), u"\u00c0 prendre");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"in_transit"})")), u"Attribu\u00e9");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"ready_for_pickup","has_custody":true})")),
              u"Attribu\u00e9");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"failed","dispatched_at":"2024-05-03T10:00:00Z"})")),
              u"\u00c0 r\u00e9cup\u00e9rer");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"returned"})")), u"Annul\u00e9");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"planned","workflow_status":"deposited"})")),
              u"D\u00e9pos\u00e9");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"partially_delivered"})")), u"Partiel");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":"something_new"})")), u"\u00c0 v\u00e9rifier");
    EXPECT_EQ(deliveryCommercialLabel(row(R"({"status":3})")), u"\u00c0 prendre");
}
