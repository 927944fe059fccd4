/*
 * Reads the answer of the setup read function into a DeliverySetup and provides small helpers for
 * the team screen. readDeliverySetup accepts settings and rates when absent, null or of the right
 * shape. Any other shape throws TypeError, so no partial setup is ever returned. The remaining
 * functions normalize the delivery-terms form, decide and word the owner-courier state, and build
 * string keys from a workspace id and a store id.
 */
#include "domain/team/delivery_team_setup.h"

#include "domain/records/format_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString setupFunction = u"trevando_setup_read_v1"_s;

QString text(const QJsonObject& record, QStringView key) {
    const QJsonValue value = record.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    // Other types, booleans included, give empty text, which leaves that part of a rate's text
    // empty.
    return {};
}

// The waiting count is a number on the wire; an integral one reads without decimals.
QString waitingText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers below 1e15 in magnitude print as integers, so 3.0 gives "3"; 2.5 or 1e20
        // take the 17-digit form instead.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    return {};
}

} // namespace

DeliverySetup readDeliverySetup(const QJsonValue& answer) {
    if (!answer.isObject())
        throw TypeError(u"Objet attendu : "_s + setupFunction);
    const QJsonObject record = answer.toObject();
    DeliverySetup setup;

    const QJsonValue settingsValue = record.value(u"settings");
    if (settingsValue.isObject()) {
        const QJsonObject settings = settingsValue.toObject();
        setup.hasSettings = true;
        const QJsonValue rate = settings.value(u"rate_id");
        if (rate.isString() && !rate.toString().isEmpty())
            setup.rateId = rate.toString();
        // A missing or non-boolean enabled counts as false.
        setup.admission = settings.value(u"enabled").toBool(false);
        // Only the exact string manual selects manual terms; anything else, a missing value
        // included, gives false.
        setup.manualTerms = settings.value(u"destination_mode").toString() == u"manual";
        const QJsonValue revision = settings.value(u"revision");
        // revision is required whenever settings exist, and the conversion to qint64 drops any
        // fractional part.
        if (!revision.isDouble())
            throw TypeError(u"Révision attendue : "_s + setupFunction);
        setup.revision = qint64(revision.toDouble());
    } else if (!settingsValue.isNull() && !settingsValue.isUndefined()) {
        throw TypeError(u"Réglages attendus : "_s + setupFunction);
    }

    const QJsonValue rates = record.value(u"rates");
    if (rates.isArray()) {
        for (const QJsonValue& element : rates.toArray()) {
            if (!element.isObject())
                throw TypeError(u"Ligne attendue : "_s + setupFunction);
            const QJsonObject rate = element.toObject();
            const QJsonValue id = rate.value(u"id");
            // Every rate needs a non-empty text id, and one bad row fails the whole read.
            if (!id.isString() || id.toString().isEmpty())
                throw TypeError(u"Identifiant attendu : "_s + setupFunction);
            setup.rates.append({.id = id.toString(),
                                .text = text(rate, u"label") + u" · "_s + text(rate, u"service_level") +
                                        u" · "_s + text(rate, u"currency_code")});
        }
    } else if (!rates.isNull() && !rates.isUndefined()) {
        throw TypeError(u"Liste attendue : "_s + setupFunction);
    }

    // Unlike the rate text, this value also accepts booleans, written as "true" or "false".
    setup.waitingAddress = waitingText(record.value(u"waiting_address"));
    return setup;
}

DeliveryTermsRequest deliveryTermsRequest(const QString& label, const QString& country, const QString& city,
                                          const QString& service) {
    // Country is upper-cased after trimming, so " fr " becomes "FR"; service is passed on
    // unchanged.
    return {.label = label.trimmed(),
            .country = country.trimmed().toUpper(),
            .city = city.trimmed(),
            .service = service};
}

bool ownerCourierActive(bool enrolled, bool canWorkAsCourier) {
    // Being enrolled or already holding the courier right is enough to make the owner active.
    return enrolled || canWorkAsCourier;
}

QString ownerCourierSubtitle(bool active, const QString& message) {
    // A non-empty message always replaces the standard subtitle.
    if (!message.isEmpty())
        return message;
    return active ? u"Actif : vous pouvez prendre des commandes avec votre compte de propriétaire."_s
                  : u"Livrez vous-même avec votre compte existant, sans deuxième compte."_s;
}

QString deliveryTeamScrollKey(const QString& workspaceId, const QString& storeId) {
    // For example, workspace w and store s give "team:w:s".
    return u"team:"_s + workspaceId + u':' + storeId;
}

QString deliveryTeamFoldKey(const QString& section, const QString& workspaceId, const QString& storeId) {
    // For example, section rates with workspace w and store s gives "team-rates:w:s".
    return u"team-"_s + section + u':' + workspaceId + u':' + storeId;
}

QString deliveryTeamContentKey(const QString& section, const QString& workspaceId, const QString& storeId) {
    // This key has no team- prefix: section rates gives "rates-w:s".
    return section + u'-' + workspaceId + u':' + storeId;
}
