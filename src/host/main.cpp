// trevando: opens the window, loads the application module from data/ beside the executable and hosts
// its view. No product logic lives here.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include "win/win_services.h"

#include <QAbstractNativeEventFilter>
#endif

namespace {

// The module's entry: builds the root view. The arguments are the command line without the program.
using CreateView = QWidget* (*)(int argc, char** argv);

constexpr char createViewSymbol[] = "trevando_create_view";

#ifdef Q_OS_WIN
// Follows the system's light/dark setting in the title bar while the program runs.
class TitleBarThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit TitleBarThemeFilter(HWND window)
        : m_window(window) {}

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->hwnd == m_window && trevando::win::isThemeChangeMessage(msg->message, msg->lParam))
            trevando::win::applyTitleBarTheme(m_window);
        return false;
    }

private:
    HWND m_window;
};
#endif

QWidget* createView(const QStringList& arguments) {
    QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    // The module stays loaded for the whole process: its view and its code live until the end.
    if (!module.load())
        return nullptr;
    auto create = reinterpret_cast<CreateView>(module.resolve(createViewSymbol));
    if (!create)
        return nullptr;

    std::vector<QByteArray> utf8;
    for (const QString& argument : arguments.mid(1))
        utf8.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : utf8)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return create(int(utf8.size()), argv.data());
}

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    trevando::win::attachConsole();
    trevando::win::ComApartment com;
#endif
    QApplication application(argc, argv);

    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Trevando"));
    window->setWindowIcon(QIcon(QStringLiteral(":/trevando/trevando.ico")));
    window->setGeometry(10, 10, 1280, 720);

    QWidget* view = createView(QCoreApplication::arguments());
    if (!view) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return 1;
    }
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setFocus();

#ifdef Q_OS_WIN
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    trevando::win::placeWindow(hwnd);
    trevando::win::applyTitleBarTheme(hwnd);
    TitleBarThemeFilter themeFilter(hwnd);
    application.installNativeEventFilter(&themeFilter);
#endif

    // The window appears only once the view has laid itself out and handled what it queued while
    // being built, so its first frame is the view's and not an empty window.
    window->ensurePolished();
    layout->activate();
    QCoreApplication::sendPostedEvents();
    window->show();

    const int status = QApplication::exec();
    // The view's code lives in the module: destroy the window while the module is still loaded.
    window.reset();
    return status;
}
