#pragma once

#include "domain/records/record.h"

#include <QCoroTask>

class DeliveryWorkspace;
class QWidget;

// The handover proof dialog of one order, opened from its card: true only when it closed with the
// proofs complete.
QCoro::Task<bool> showHandoverVideoDialog(QWidget* context, DeliveryWorkspace* workspace, Record row,
                                          Record scope);

// Run before a courier declares a delivery: true when the declaration may go on.
QCoro::Task<bool> handoverVideoReady(QWidget* context, DeliveryWorkspace* workspace, Record scope,
                                     Record row);
