#pragma once

#include "domain/handover/handover_rules.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <memory>

class DeliveryHandover;
class QCheckBox;
class QLabel;

/** The owner's handover policy: "Vidéo de remise obligatoire" and "Photo de remise obligatoire" (object names
 *  "handover-policy-video" and "handover-policy-photo"), then the error. Reads the policy when first shown;
 *  a tick saves the new value of that kind with the current value of the other and shows the answer. The
 *  boxes are off while a call runs and unless the answer says the user may edit; any failure reads
 *  "Option réservée au propriétaire." and leaves the boxes as they were. */
class HandoverPolicySwitch : public QWidget {
    Q_OBJECT

public:
    HandoverPolicySwitch(QString workspaceId, std::shared_ptr<DeliveryHandover> handover,
                         QWidget* parent = nullptr);
    ~HandoverPolicySwitch() override;

    QCheckBox* videoBox() const { return m_videoBox; }
    QCheckBox* photoBox() const { return m_photoBox; }
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }
    HandoverRequirements requirements() const { return m_requirements; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> apply(QCoro::Task<Record> answer);
    void save(bool photo, bool video);
    void render();

    QString m_workspaceId;
    std::shared_ptr<DeliveryHandover> m_handover;
    HandoverRequirements m_requirements;
    bool m_mayEdit = false;
    bool m_busy = true;
    bool m_loaded = false;
    QString m_error;
    QCheckBox* m_videoBox;
    QCheckBox* m_photoBox;
    QLabel* m_errorLabel;
};
