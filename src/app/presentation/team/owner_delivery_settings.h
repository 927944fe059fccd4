#pragma once

#include "domain/records/record.h"
#include "domain/team/delivery_team_setup.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class DeliveryButton;
class DeliveryChip;
class DeliveryExpandableCard;
class DeliveryProgressLine;
class DeliveryWorkspace;
class GlassDropdownField;
class HandoverPolicySwitch;
class QCheckBox;
class QLabel;

/** The manual terms of a shop: create a zone, choose the terms, switch the automatic admission, save.
 *  It shows the section's values and reports the user's gestures; it sends nothing itself. */
class OwnerDeliverySettings : public QWidget {
    Q_OBJECT

public:
    explicit OwnerDeliverySettings(QWidget* parent = nullptr);
    ~OwnerDeliverySettings() override;

    void setState(const DeliverySetup& setup, const std::optional<QString>& rateId, bool admission,
                  bool busy);

    DeliveryButton* createTermsButton() const { return m_createTerms; }
    GlassDropdownField* ratesField() const { return m_rates; }
    QCheckBox* admissionBox() const { return m_admission; }
    DeliveryButton* saveButton() const { return m_save; }
    DeliveryChip* waitingChip() const { return m_waiting; }

Q_SIGNALS:
    void createTermsRequested();
    void saveRequested();
    void rateChosen(const QString& rateId);
    void admissionSwitched(bool on);

private:
    QList<DeliveryRateOption> m_shownRates;
    DeliveryButton* m_createTerms;
    GlassDropdownField* m_rates;
    QCheckBox* m_admission;
    DeliveryButton* m_save;
    DeliveryChip* m_waiting;
};

/** "Réglages de livraison" of one shop: reads the settings when first shown, then shows the handover
 *  policy, the automatic orders and the manual terms. The chosen terms and the admission stay local until
 *  "Enregistrer les conditions"; a save or a terms creation reloads, and a refused save says so after the
 *  reload. Made for one shop: the team tab makes a new one for another. Object name
 *  "ownerDeliverySettingsSection". */
class OwnerDeliverySettingsSection : public QWidget {
    Q_OBJECT

public:
    OwnerDeliverySettingsSection(DeliveryWorkspace* workspace, Record scope, QWidget* parent = nullptr);
    ~OwnerDeliverySettingsSection() override;

    const std::optional<DeliverySetup>& setup() const { return m_setup; }
    const std::optional<QString>& chosenRate() const { return m_rateId; }
    bool admission() const { return m_admission; }
    bool isBusy() const { return m_busy; }
    QString error() const { return m_error; }
    // The one text shown without settings ("Lecture des réglages…", the error, or the waiting text).
    QString placeholderText() const;

    OwnerDeliverySettings* manualTerms() const { return m_terms; }
    DeliveryExpandableCard* manualTermsCard() const { return m_termsCard; }
    HandoverPolicySwitch* policySwitch() const { return m_policy; }

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> createTerms();
    void chooseRate(const QString& rateId);
    void switchAdmission(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    QPointer<DeliveryWorkspace> m_workspace;
    Record m_scope;
    std::optional<DeliverySetup> m_setup;
    std::optional<QString> m_rateId;
    bool m_admission = false;
    bool m_busy = false;
    bool m_started = false;
    bool m_foldChosen = false;
    QString m_error;

    QLabel* m_placeholder;
    QWidget* m_content;
    DeliveryProgressLine* m_progress;
    QLabel* m_errorLabel;
    HandoverPolicySwitch* m_policy;
    QLabel* m_automaticSubtitle;
    DeliveryExpandableCard* m_termsCard;
    OwnerDeliverySettings* m_terms;
};
