#pragma once

#include <QObject>
#include <QString>

/** The location the application reports for its front destination. A browser would show it in
 *  its address bar; the desktop has no such channel, so it is only kept here, where tests and a
 *  future platform integration can read it. Reports replace the current entry (no history). */
class DeliveryRouteInformation : public QObject {
    Q_OBJECT

public:
    explicit DeliveryRouteInformation(QObject* parent = nullptr);
    ~DeliveryRouteInformation() override;

    static DeliveryRouteInformation& instance();

    QString location() const { return m_location; }
    int reportCount() const { return m_reportCount; }
    void replaceLocation(const QString& path);

Q_SIGNALS:
    void locationChanged(const QString& path);

private:
    QString m_location = QStringLiteral("/"); // the frame's initial location
    int m_reportCount = 0;
};
