#pragma once

#include "domain/records/record.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class DeliveryButton;
class QLabel;

/** "Équipe de livraison" above the order list of a supervising user: couriers, couriers on the road and,
 *  for an owner, the active staff count read once per shop when the card is first shown (a failed read
 *  leaves it out). "Voir l’équipe" emits teamRequested. */
class DeliveryTeamGlance : public QWidget {
    Q_OBJECT

public:
    using StaffReader = std::function<QCoro::Task<Records>(Record scope)>;

    explicit DeliveryTeamGlance(StaffReader staff = {}, QWidget* parent = nullptr);
    ~DeliveryTeamGlance() override;

    // Shown only when the scope supervises and the directory is loaded.
    void setState(const std::optional<Record>& scope, const std::optional<Records>& couriers,
                  const Records& deliveries);

    QLabel* subtitle() const { return m_subtitle; }
    DeliveryButton* teamButton() const { return m_team; }
    std::optional<qsizetype> staffCount() const { return m_staff; }

Q_SIGNALS:
    void teamRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> readStaff();
    void renderSubtitle();

    StaffReader m_reader;
    QLabel* m_subtitle;
    DeliveryButton* m_team;
    QString m_key;
    std::optional<Record> m_scope;
    bool m_wanted = false; // the staff count of m_key is to be read
    quint64 m_generation = 0;
    std::optional<qsizetype> m_staff;
    qsizetype m_couriers = 0;
    qsizetype m_onTheRoad = 0;
};
