// Exercises the JSON text helpers every parser relies on.
#include "domain/records/record.h"

#include <QJsonDocument>
#include <cstddef>
#include <cstdint>

// Only crashes or sanitizer faults count here, since every helper result is discarded. Input that
// is not a JSON object gives an empty Record, so the loop runs zero times, and a non-array gives
// recordsOf an empty list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const Record record = document.object();
    for (auto it = record.begin(); it != record.end(); ++it) {
        (void)jsonText(it.value());
        (void)isTrue(record, it.key());
        (void)listOf(record, it.key());
    }
    (void)recordsOf(document.array());
    return 0;
}
