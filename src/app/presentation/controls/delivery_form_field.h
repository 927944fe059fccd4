#pragma once

#include <QWidget>

/** Spacing of one form field: 12 pixels above it and 4 below. */
class DeliveryFormField : public QWidget {
    Q_OBJECT

public:
    static constexpr int spaceAbove = 12;
    static constexpr int spaceBelow = 4;

    explicit DeliveryFormField(QWidget* field, QWidget* parent = nullptr);
    ~DeliveryFormField() override;

    QWidget* field() const { return m_field; }

private:
    QWidget* m_field;
};
