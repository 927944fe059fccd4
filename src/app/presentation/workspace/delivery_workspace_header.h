#pragma once

#include "domain/records/record.h"

#include <QWidget>
#include <optional>

class QLabel;

/**
 * The head of the workspace overview: a truck tile, the title "Votre espace livraison", the
 * workspace's name (or an invitation to choose a shop) and a line with the number of orders and
 * whether the last read was verified.
 */
class DeliveryWorkspaceHeader : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryWorkspaceHeader(QWidget* parent = nullptr);
    ~DeliveryWorkspaceHeader() override;

    void setState(const std::optional<Record>& scope, bool accessVerified, qsizetype orderCount);

    QString name() const;
    QString countLine() const;

private:
    class Tile;

    QLabel* m_name;
    QLabel* m_count;
};
