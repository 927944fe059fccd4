#pragma once

#include "presentation/controls/delivery_field_decoration.h"

#include <QWidget>

class QLineEdit;

/** A one-line text input in the theme's shape: filled, outlined (radius 12, inset 14), label
 *  floating on the outline once it has text or focus, optional icons, explanatory line or error. */
class DeliveryTextField : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryTextField(DeliveryFieldDecoration decoration = {}, QWidget* parent = nullptr);
    ~DeliveryTextField() override;

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    const DeliveryFieldDecoration& decoration() const { return m_decoration; }
    void setDecoration(DeliveryFieldDecoration decoration);
    void setError(const QString& error);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);
    void trailingIconClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeEditor();

    DeliveryFieldDecoration m_decoration;
    QLineEdit* m_edit;
    bool m_hovered = false;
};
