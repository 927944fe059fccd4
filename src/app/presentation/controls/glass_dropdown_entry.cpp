/*
 * Filters drop-down entries for the choice panel's search, returning matching indexes in entry
 * order so callers map them back to entries.
 */
#include "presentation/controls/glass_dropdown_entry.h"

QList<qsizetype> glassMatchingEntries(const QList<GlassDropdownEntry>& entries, const QString& query) {
    const QString needle = query.trimmed().toLower();
    QList<qsizetype> listed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (needle.isEmpty() || entries[i].searchLabel.toLower().contains(needle))
            listed.append(i);
    }
    return listed;
}
