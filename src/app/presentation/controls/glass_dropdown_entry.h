#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One choice of a drop-down: its value (an invalid QVariant is the "none" value), what shows it,
// and the text its search matches. A disabled entry is listed but cannot be picked.
struct GlassDropdownEntry {
    QVariant value = {};
    QString text = {};
    QString icon = {};        // optional leading Material icon
    QString searchLabel = {}; // matched by the panel's search; empty matches only an empty query
    bool enabled = true;
};

// What a choice panel closes with: the picked value, wrapped so that picking the entry whose
// value is none differs from closing without a pick (which is the absence of a GlassChoice).
struct GlassChoice {
    QVariant value;
};

// The entries a query lists, in their order: all of them for a blank query, else those whose
// search label contains the query, both trimmed and compared in lower case.
QList<qsizetype> glassMatchingEntries(const QList<GlassDropdownEntry>& entries, const QString& query);
