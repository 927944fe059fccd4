/*
 * Serves screens' desktop requests through Qt: opening links, copying text and choosing files.
 * current() returns the installed replacement if there is one, otherwise a static SystemDesktop.
 * Installed objects form a stack: each saves the previous pointer and restores it when destroyed,
 * so nested ones must end in reverse order.
 */
#include "platform/delivery_desktop.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

class SystemDesktop final : public DeliveryDesktop {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    void copyText(const QString& text) override {
        // When no clipboard object is available, the text is silently not copied.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }

    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString title, QString filterName,
                                                 QStringList suffixes) override {
        QStringList patterns;
        // For example, suffixes "mp4" and "mov" with filter name "Vidéos" give "Vidéos (*.mp4
        // *.mov)".
        for (const QString& suffix : suffixes)
            patterns << u"*."_s + suffix;
        // A window-modal dialog awaited through its signal: no nested event loop runs our code.
        QPointer dialog = new QFileDialog(parent, title);
        // The dialog deletes itself once closed. The QPointer lets the code after the await notice
        // that it is gone.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setNameFilter(filterName + u" ("_s + patterns.join(u' ') + u')');
        // Without a parent there is no window to block, so the whole application is blocked
        // instead.
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
        // A rejected dialog, a destroyed dialog and an empty selection all report that the user
        // gave up.
        if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            co_return std::nullopt;
        co_return dialog->selectedFiles().constFirst();
    }
};

// Null means no replacement is installed and the system desktop serves.
DeliveryDesktop* installed = nullptr;

} // namespace

DeliveryDesktop& DeliveryDesktop::current() {
    static SystemDesktop system;
    return installed ? *installed : system;
}

DeliveryDesktop::Installed::Installed(DeliveryDesktop* desktop)
    : m_previous(installed) {
    installed = desktop;
}

DeliveryDesktop::Installed::~Installed() {
    installed = m_previous;
}
