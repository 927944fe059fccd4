#pragma once

#include "domain/records/record.h"

#include <QString>
#include <optional>

// The self-contained record of one operation on an order: {rpc, params, scope}. It is saved before it
// is sent and sent again unchanged on a retry.
//   data: the operation's data record from its dialog (none for a claim, for instance)
//   mutationIdentifier: the idempotency key `k`, reused on every retry
//   note: the free text the user typed, or none
Record deliveryPendingRequest(const std::optional<Record>& data, const Record& row,
                              const QString& mutationIdentifier, const QString& kind,
                              const std::optional<QString>& note, const Record& scope);
