/*
 * Sits between the frame and its navigator and forwards the front address. On each change signal
 * from the address book, it asks the book for its current address and replaces the route
 * information's location with it. When the book has no address, nothing is reported and the
 * previous location stays.
 */
#include "presentation/shell/delivery_tab_title_scope.h"

#include "navigation/delivery_address_book.h"
#include "navigation/delivery_route_information.h"

#include <QVBoxLayout>

DeliveryTabTitleScope::DeliveryTabTitleScope(QWidget* content, QWidget* parent, DeliveryAddressBook* book,
                                             DeliveryRouteInformation* information)
    : QWidget(parent)
    , m_book(book ? *book : DeliveryAddressBook::instance())
    , m_information(information ? *information : DeliveryRouteInformation::instance())
    , m_content(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    // Nothing is reported at construction; the first report waits for the book's first change.
    connect(&m_book, &DeliveryAddressBook::changed, this, &DeliveryTabTitleScope::report);
}

DeliveryTabTitleScope::~DeliveryTabTitleScope() = default;

void DeliveryTabTitleScope::report() {
    if (const auto address = m_book.address())
        m_information.replaceLocation(*address);
}
