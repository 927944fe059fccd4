/*
 * Chooses where owner settings dialogs open, refusing contexts outside any route and deleting the
 * dialog so a refused call leaves nothing behind.
 */
#include "presentation/controls/show_owner_settings_dialog.h"

#include "presentation/shell/navigation_error.h"

using namespace Qt::StringLiterals;

Navigator* ownerSettingsNavigator(const QWidget* context, QWidget* dialog) {
    Navigator* nearest = Navigator::of(context);
    if (!nearest || !nearest->routeOf(context)) {
        delete dialog;
        throw NavigationError(u"Owner settings route required"_s);
    }
    return Navigator::rootOf(context);
}
