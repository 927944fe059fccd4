#pragma once

#include <QWidget>
#include <any>
#include <optional>

/** A modal dialog drawn inside the window by `Navigator::show`, over a blurred snapshot of what
 *  lies beneath. It ends once: with a value (`DeliveryDialogOf<T>::done`) or dismissed (the
 *  close button, Escape, a tap outside it where allowed, or `Navigator::popToRoot`).
 *  The navigator owns it from `show` on and deletes it after it ends. */
class DeliveryDialog : public QWidget {
    Q_OBJECT

public:
    enum class Surface {
        glass, // the surface colour at 75 % over the blurred backdrop, thin light border
        solid, // an opaque card
    };

    explicit DeliveryDialog(QWidget* parent = nullptr);
    ~DeliveryDialog() override;

    // A tap outside the dialog dismisses it (default true).
    bool isBarrierDismissible() const { return m_barrierDismissible; }
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    // Escape dismisses it (default true); a dialog waiting for the backend may refuse.
    bool isEscapeDismissible() const { return m_escapeDismissible; }
    void setEscapeDismissible(bool dismissible) { m_escapeDismissible = dismissible; }
    Surface surface() const { return m_surface; }
    void setSurface(Surface surface);

    bool isFinished() const { return m_finished; }
    // The value it closed with; nullopt while open or when dismissed.
    const std::optional<std::any>& result() const { return m_result; }

public Q_SLOTS:
    // Ends without a value. Does nothing once ended.
    void dismiss();

Q_SIGNALS:
    void finished();

protected:
    // Ends with a value. Does nothing once ended.
    void finishWith(std::any value);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<std::any> m_result;
    Surface m_surface = Surface::glass;
    bool m_barrierDismissible = true;
    bool m_escapeDismissible = true;
    bool m_finished = false;
};

// A dialog that ends with a value of type T: `std::optional<T> r = co_await navigator.show(dialog);`.
template <typename T> class DeliveryDialogOf : public DeliveryDialog {
public:
    using ResultType = T;
    using DeliveryDialog::DeliveryDialog;

    void done(T value) { finishWith(std::any(std::move(value))); }
};
