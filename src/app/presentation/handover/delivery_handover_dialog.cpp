#include "presentation/handover/delivery_handover_dialog.h"

// Placeholder until the handover proofs land: nothing is required, nothing is shown.
QCoro::Task<bool> showHandoverVideoDialog(QWidget*, DeliveryWorkspace*, Record, Record) {
    co_return false;
}

QCoro::Task<bool> handoverVideoReady(QWidget*, DeliveryWorkspace*, Record, Record) {
    co_return true;
}
