#pragma once

#include <QCoroTask>

class DeliveryWorkspace;
class QWidget;

// Asks for an invitation link or code (InvitationEntryDialog) and, when one was given and `caller` is
// still shown, opens the joining page for it over the window, marked as destination joinTeam, then
// waits until that page has closed. Completes at once outside a navigator; completes cleanly when the
// user changes (the session gate closes the dialog or the page). Never throws.
QCoro::Task<> enterDeliveryInvitation(QWidget* caller, DeliveryWorkspace* workspace);
