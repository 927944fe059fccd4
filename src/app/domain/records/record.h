#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Backend rows stay exactly as decoded from JSON; keys keep their wire names and unknown keys
// travel along untouched. A changed record is always a copy.
using Record = QJsonObject;
using Records = QList<QJsonObject>;

// A flag counts as true only when its value is the JSON value true.
inline bool isTrue(const Record& record, QStringView key) {
    const QJsonValue value = record.value(key);
    return value.isBool() && value.toBool();
}

inline bool hasKey(const Record& record, QStringView key) {
    return record.contains(key);
}

// The string value of a key, or an empty string when absent or not a string.
inline QString textOf(const Record& record, QStringView key) {
    return record.value(key).toString();
}

// The record held by a key, or an empty record when absent or not an object.
inline Record recordOf(const Record& record, QStringView key) {
    return record.value(key).toObject();
}

// The objects of a list value, skipping non-objects; empty when absent, null or not a list.
Records listOf(const Record& record, QStringView key);

// The objects of a JSON array, skipping non-objects.
Records recordsOf(const QJsonArray& array);

// The text form of a scalar JSON value: strings as they are, integers without a fraction,
// other numbers in their shortest form, booleans as "true"/"false"; null, objects and
// arrays give an empty string.
QString jsonText(const QJsonValue& value);
