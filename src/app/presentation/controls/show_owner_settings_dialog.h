#pragma once

#include "presentation/shell/navigator.h"

#include <QCoroTask>
#include <optional>

class QWidget;

// The navigator on which owner settings dialogs open: the window's root navigator. Throws
// NavigationError("Owner settings route required") and deletes `dialog` when `context` lies in
// no page or dialog.
Navigator* ownerSettingsNavigator(const QWidget* context, QWidget* dialog);

// Shows an owner section's dialog above everything and answers the value it closes with
// (nullopt when dismissed). Fails, showing nothing, when `context` is not inside a page.
template <typename T>
QCoro::Task<std::optional<T>> showOwnerSettingsDialog(const QWidget* context, DeliveryDialogOf<T>* dialog) {
    Navigator* navigator = ownerSettingsNavigator(context, dialog);
    co_return co_await navigator->show(dialog);
}
