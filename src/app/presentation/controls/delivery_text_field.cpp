/*
 * Places a line edit inside a painted decoration. The decoration's layout gives the editor's
 * rectangle and the icon positions. Its paint draws the outline, label and supporting text from a
 * state of enabled, focused, hovered and floating. Text changes, focus changes seen through an
 * event filter on the editor, hover and enable changes each trigger a repaint; decoration changes
 * also re-place the editor and update geometry.
 */
#include "presentation/controls/delivery_text_field.h"

#include "presentation/theme/delivery_theme.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

DeliveryTextField::DeliveryTextField(DeliveryFieldDecoration decoration, QWidget* parent)
    : QWidget(parent)
    , m_decoration(std::move(decoration))
    , m_edit(new QLineEdit(this)) {
    setFocusProxy(m_edit);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No frame of its own, because the outline comes from the decoration this widget paints.
    m_edit->setFrame(false);
    m_edit->setFont(DeliveryTheme::current().font(DeliveryTextStyle::bodyLarge));
    m_edit->setAccessibleName(m_decoration.label);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        update();
        Q_EMIT textChanged(text);
    });
    placeEditor();
}

DeliveryTextField::~DeliveryTextField() = default;

QString DeliveryTextField::text() const {
    return m_edit->text();
}

void DeliveryTextField::setText(const QString& text) {
    m_edit->setText(text);
}

void DeliveryTextField::setDecoration(DeliveryFieldDecoration decoration) {
    // An equal decoration changes nothing, so setError with the same message costs no relayout or
    // repaint.
    if (decoration == m_decoration)
        return;
    m_decoration = std::move(decoration);
    m_edit->setAccessibleName(m_decoration.label);
    updateGeometry();
    placeEditor();
    update();
}

void DeliveryTextField::setError(const QString& error) {
    DeliveryFieldDecoration decoration = m_decoration;
    decoration.error = error;
    setDecoration(std::move(decoration));
}

QSize DeliveryTextField::sizeHint() const {
    return m_decoration.sizeHint(200);
}

QSize DeliveryTextField::minimumSizeHint() const {
    return m_decoration.sizeHint(40);
}

void DeliveryTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DeliveryFieldDecoration::State state;
    state.enabled = isEnabled();
    state.focused = m_edit->hasFocus();
    state.hovered = m_hovered;
    // An empty field floats its label only while focused.
    state.floating = state.focused || !m_edit->text().isEmpty();
    m_decoration.paint(painter, m_decoration.layout(rect()), state);
}

void DeliveryTextField::resizeEvent(QResizeEvent*) {
    placeEditor();
}

void DeliveryTextField::mousePressEvent(QMouseEvent* event) {
    const auto layout = m_decoration.layout(rect());
    // The trailing icon's hit area is grown by 8 pixels on each side, so a 24×24 icon answers over
    // 40×40. Such a press emits trailingIconClicked and leaves focus alone; any other press
    // focuses the editor.
    if (!layout.trailingIcon.isNull() &&
        layout.trailingIcon.adjusted(-8, -8, 8, 8).contains(event->position().toPoint())) {
        Q_EMIT trailingIconClicked();
        return;
    }
    m_edit->setFocus(Qt::MouseFocusReason);
}

void DeliveryTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

bool DeliveryTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void DeliveryTextField::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DeliveryTextField::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void DeliveryTextField::placeEditor() {
    m_edit->setGeometry(m_decoration.layout(rect()).content);
}
