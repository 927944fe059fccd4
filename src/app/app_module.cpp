// The application module loaded by the host program. Its entry points arrive with the shell.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int trevando_app_abi_version() {
    return 1;
}
