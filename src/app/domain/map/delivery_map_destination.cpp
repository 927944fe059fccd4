/*
 * Derives in the constructor, once, everything the map needs from an order row. That covers the
 * chosen address record, trimmed street, city and upper-case country, and the display label. It
 * also strips e-mails and phone numbers from a search query and reads supplied coordinates, plus
 * the courier name and id with fallbacks.
 */
#include "domain/map/delivery_map_destination.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString trimmedText(const Record& record, QStringView key) {
    return jsonText(record.value(key)).trimmed();
}

Record chooseAddress(const Record& row) {
    const QJsonValue destination = row.value(u"destination");
    if (destination.isObject()) {
        const Record record = destination.toObject();
        // The destination record is chosen as soon as one of these keys is non-blank; a
        // destination holding only country_code falls back to "address".
        for (const QStringView key :
             {u"line1", u"street_line", u"city", u"district", u"latitude", u"longitude"}) {
            if (!trimmedText(record, key).isEmpty())
                return record;
        }
    }
    // A missing or non-object "address" gives an empty record.
    return row.value(u"address").toObject();
}

std::optional<double> coordinate(const Record& address, QStringView key, double bound) {
    bool ok = false;
    const double value = jsonText(address.value(key)).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < -bound || value > bound)
        return std::nullopt;
    return value;
}

} // namespace

DeliveryMapDestination::DeliveryMapDestination(Record row)
    : m_row(std::move(row))
    , m_address(chooseAddress(m_row)) {
    // A blank "line1" carries no street, so the "street_line" beside it is used instead.
    m_street = trimmedText(m_address, u"line1");
    if (m_street.isEmpty())
        m_street = trimmedText(m_address, u"street_line");
    m_city = trimmedText(m_address, u"city");
    m_country = trimmedText(m_address, u"country_code").toUpper();

    QStringList parts;
    // Blank parts are dropped, so no ", ," appears: street "12 rue X", no district, city and
    // country give "12 rue X, city, country".
    for (const QString& part : {m_street, trimmedText(m_address, u"district"), m_city, m_country}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    m_label = parts.join(u", "_s);

    // E-mail addresses and phone numbers (nine or more digits and separators) never leave the
    // computer. Unicode classes so that accented mailbox names and no-break spaces inside
    // phone numbers are caught whole.
    static const QRegularExpression personalData(u"[\\w.+-]+@[\\w.-]+|\\+?\\d[\\d\\s-]{7,}\\d"_s,
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // The phone pattern needs a digit, at least seven digits, blanks or dashes, and a final digit,
    // so nine characters or more; a five-digit postal code stays. Removal can leave a stray ", ".
    m_searchQuery = QString(m_label).remove(personalData).trimmed();

    const std::optional<double> latitude = coordinate(m_address, u"latitude", 90);
    const std::optional<double> longitude = coordinate(m_address, u"longitude", 180);
    // Both coordinates are needed; with one missing or out of range there is no supplied point.
    if (latitude && longitude)
        m_suppliedPoint = DeliveryMapPoint{*latitude, *longitude};

    const QJsonValue courierName = m_row.value(u"courier_name");
    // A non-string courier_name, null included, gives "Non affectée"; courier_member_id falls back
    // the same way.
    m_courier = courierName.isString() ? courierName.toString() : u"Non affectée"_s;
    const QJsonValue courierId = m_row.value(u"courier_member_id");
    m_courierId = courierId.isString() ? courierId.toString() : u"unassigned"_s;
}
