#pragma once

#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <any>
#include <coroutine>
#include <memory>
#include <optional>

class QStackedWidget;
class QTimer;

/** The page stack and the modal dialogs of one window. Pages are full-size widgets pushed over
 *  the root page; dialogs are drawn above them over a blurred snapshot of what lies beneath and
 *  are awaited:
 *
 *      std::optional<Choice> picked = co_await navigator.show(new ChoiceDialog(...));
 *      if (!self) co_return;          // as after every await: is the caller still there?
 *
 *  nullopt means the dialog was dismissed (Escape, a tap outside, its close button, popToRoot,
 *  or the navigator going away). Results are delivered on a later turn of the event loop, never
 *  from inside the click that produced them. The navigator owns pages and dialogs it is given. */
class Navigator : public QWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget* rootPage, QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator holding `widget`, or nullptr.
    static Navigator* of(const QWidget* widget);
    // The outermost navigator holding `widget` (the window's), or nullptr.
    static Navigator* rootOf(const QWidget* widget);

    void push(QWidget* page);
    // Closes the top page; the root page stays. Returns whether a page was closed.
    bool pop();
    // Closes a page above the root wherever it is in the stack.
    void remove(QWidget* page);
    // Dismisses every dialog and closes every page above the root.
    void popToRoot();

    QWidget* rootPage() const;
    QWidget* topPage() const;
    QList<QWidget*> pages() const;
    QList<DeliveryDialog*> dialogs() const;
    DeliveryDialog* topDialog() const;

    // Shows `dialog` modally and waits until it ends; see the class comment.
    using QWidget::show;
    template <typename T> QCoro::Task<std::optional<T>> show(DeliveryDialogOf<T>* dialog);
    QCoro::Task<std::optional<std::any>> showDialog(DeliveryDialog* dialog);

    // The page or dialog of this navigator that holds `widget`, or nullptr.
    QWidget* routeOf(const QWidget* widget) const;
    // Whether `route` (a page or dialog) is the one in front: the top dialog, or with no dialog
    // the top page.
    bool isTopRoute(const QWidget* route) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The set of pages or dialogs changed.
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;
    struct Wait {
        bool done = false;
        std::optional<std::any> result;
        std::coroutine_handle<> waiter;
    };
    struct WaitAwaiter {
        std::shared_ptr<Wait> wait;
        bool await_ready() const noexcept { return wait->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
        std::optional<std::any> await_resume() { return std::move(wait->result); }
    };

    std::shared_ptr<Wait> open(DeliveryDialog* dialog);
    void closeOverlay(Overlay* overlay, std::optional<std::any> result);
    static void complete(const std::shared_ptr<Wait>& wait, std::optional<std::any> result);
    QImage backdropBelow(qsizetype index) const;
    void refreshBackdrops();

    QStackedWidget* m_pages;
    QList<QPointer<QWidget>> m_pageList;
    QList<Overlay*> m_overlays;
    QTimer* m_backdropTimer;
};

template <typename T> QCoro::Task<std::optional<T>> Navigator::show(DeliveryDialogOf<T>* dialog) {
    // Only the dialog's outcome is used after the wait, never `this`.
    std::optional<std::any> result = co_await showDialog(dialog);
    if (!result)
        co_return std::nullopt;
    co_return std::any_cast<T>(std::move(*result));
}
