/*
 * Implements helpers that read backend rows: collecting the objects of JSON arrays, and turning
 * scalar values into text.
 */
#include "domain/records/record.h"

#include <QLocale>

Records recordsOf(const QJsonArray& array) {
    Records result;
    // reserve is only an upper bound, since skipped non-objects can make the list shorter.
    result.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (value.isObject())
            result.append(value.toObject());
    }
    return result;
}

Records listOf(const Record& record, QStringView key) {
    // toArray gives an empty array for a missing or non-array value, so the result is then empty.
    return recordsOf(record.value(key).toArray());
}

QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Integral doubles print without exponent or fraction, as a JSON writer would.
        if (qAbs(number) < 9.2e18 && number == static_cast<double>(static_cast<qint64>(number)))
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}
