#pragma once

#include "domain/handover/handover_rules.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <memory>
#include <optional>

class DeliveryHandover;
class DeliveryWorkspace;
class QWidget;

// The handover proof dialog of one order, opened from its card: true only when it closed with the
// proofs complete. The requirements default to none; the proofs are reached through `handover`, else the
// workspace's. False without a navigator around `context` or without a way to the proofs.
QCoro::Task<bool> showHandoverVideoDialog(QWidget* context, DeliveryWorkspace* workspace, Record row,
                                          Record scope, std::optional<HandoverRequirements> requirements = {},
                                          std::shared_ptr<DeliveryHandover> handover = {});

// Run before a courier declares a delivery: true when the declaration may go on. Nothing required, or the
// required proofs present: true. Otherwise the proof dialog decides, unless `context` is gone or hidden by
// then (false). When the policy or the proofs cannot be read the declaration goes on (true).
QCoro::Task<bool> handoverVideoReady(QWidget* context, DeliveryWorkspace* workspace, Record scope, Record row,
                                     std::shared_ptr<DeliveryHandover> handover = {});
