#pragma once

#include "application/record.h"

// Declaration events of the row ("status", "defer", "cash_declared", "return_declared") still
// waiting for their confirmation, in event order.
// Throws TypeError when an event, payload, line, amount or quantity the rule reads is malformed.
Records pendingDeliveryDeclarations(const Record& row);
