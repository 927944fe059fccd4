#pragma once

#include <QWidget>

class DeliveryAddressBook;
class DeliveryRouteInformation;

/** Wraps the frame's navigator: on each notification of the address book it reports the front
 *  address, replacing the current entry, to the route information. Shows its content unchanged. */
class DeliveryTabTitleScope : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryTabTitleScope(QWidget* content, QWidget* parent = nullptr,
                                   DeliveryAddressBook* book = nullptr,
                                   DeliveryRouteInformation* information = nullptr);
    ~DeliveryTabTitleScope() override;

    QWidget* content() const { return m_content; }

private:
    void report();

    DeliveryAddressBook& m_book;
    DeliveryRouteInformation& m_information;
    QWidget* m_content;
};
