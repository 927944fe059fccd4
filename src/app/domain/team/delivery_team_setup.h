#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// One set of delivery terms a shop can choose: its id and the line the drop-down shows,
// "label · service level · currency".
struct DeliveryRateOption {
    QString id = {};
    QString text = {};

    bool operator==(const DeliveryRateOption&) const = default;
};

// The delivery settings of a shop as its owner reads them.
struct DeliverySetup {
    bool hasSettings = false;
    std::optional<QString> rateId = {};
    bool admission = false;   // orders made automatically from the next invoices
    bool manualTerms = false; // the settings' destination mode is "manual"
    qint64 revision = -1;     // what a save sends back; -1 while the shop has no settings
    QList<DeliveryRateOption> rates = {};
    QString waitingAddress = {};
};

// Reads the answer of trevando_setup_read_v1. Throws TypeError when it is not a record or a part of
// it has the wrong shape.
DeliverySetup readDeliverySetup(const QJsonValue& answer);

// The terms a new delivery zone is created with, as they are sent: texts trimmed, the country code
// in upper case. The backend alone judges them.
struct DeliveryTermsRequest {
    QString label = {};
    QString country = {};
    QString city = {};
    QString service = {}; // "standard" or "pickup"

    bool operator==(const DeliveryTermsRequest&) const = default;
};
DeliveryTermsRequest deliveryTermsRequest(const QString& label, const QString& country, const QString& city,
                                          const QString& service);

// The owner's own courier profile: active once enrolled here or when the scope already lets him work as
// a courier; the subtitle is the last message when there is one.
bool ownerCourierActive(bool enrolled, bool canWorkAsCourier);
QString ownerCourierSubtitle(bool active, const QString& message);

// Where the team tab keeps, per shop, its scroll position ("team:w:s"), the fold of a section
// ("team-staff:w:s", "team-settings:w:s") and the identity of a section's content ("staff-w:s").
QString deliveryTeamScrollKey(const QString& workspaceId, const QString& storeId);
QString deliveryTeamFoldKey(const QString& section, const QString& workspaceId, const QString& storeId);
QString deliveryTeamContentKey(const QString& section, const QString& workspaceId, const QString& storeId);
