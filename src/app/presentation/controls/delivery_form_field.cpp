/*
 * Wraps one field widget in a vertical layout that leaves spaceAbove pixels over it and spaceBelow
 * under it, and takes over the field's size policy.
 */
#include "presentation/controls/delivery_form_field.h"

#include <QVBoxLayout>

DeliveryFormField::DeliveryFormField(QWidget* field, QWidget* parent)
    : QWidget(parent)
    , m_field(field) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, spaceAbove, 0, spaceBelow);
    layout->setSpacing(0);
    if (field)
        layout->addWidget(field);
    setSizePolicy(field ? field->sizePolicy() : sizePolicy());
}

DeliveryFormField::~DeliveryFormField() = default;
