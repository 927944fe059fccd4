#pragma once

#include "domain/handover/handover_rules.h"
#include "domain/records/record.h"
#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <memory>

class DeliveryButton;
class DeliveryHandover;
class DeliveryProgressLine;
class DeliveryTextField;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

/** "Preuve de remise": the photos and videos attached to an order. The assigned courier (the row's is_mine)
 *  adds one ("Photo", "Filmer"), anybody opens one ("Regarder", through a signed link), a manager (the list
 *  answer's can_manage) records the customer's consent. Ends with whether the proofs are complete when
 *  closed with its button; a tap outside or Escape dismisses it only when nothing is required.
 *
 *  Every action runs through one runner: busy while it runs, a FormatError shows its own message, any
 *  other failure the action's fallback. The list is loaded at once and again after every upload and
 *  consent change. Object name "handover-proof-dialog". */
class HandoverProofDialog : public DeliveryDialogOf<bool> {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 420;

    HandoverProofDialog(Record row, Record scope, HandoverRequirements requirements,
                        std::shared_ptr<DeliveryHandover> handover, QWidget* parent = nullptr);
    ~HandoverProofDialog() override;

    bool isBusy() const { return m_busy; }
    QString errorText() const;
    QString introductionText() const;
    bool isComplete() const;
    // One per proof, in the list's order (object name "handover-proof-entry").
    QList<QWidget*> entries() const { return m_entries; }
    DeliveryButton* closeButton() const { return m_close; }
    // nullptr unless the order is the user's.
    DeliveryButton* photoButton() const { return m_photo; }
    DeliveryButton* videoButton() const { return m_video; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    using Action = std::function<QCoro::Task<>()>;
    QCoro::Task<> runAction(Action action, QString fallback);
    QCoro::Task<> reload();
    QCoro::Task<> loadList();
    void record(HandoverMediaKind kind);
    void open(const Record& proof);
    QCoro::Task<> switchConsent(Record proof, bool consent);
    void setBusy(bool busy);
    void setError(const QString& error);
    void render();

    Record m_row;
    Record m_scope;
    HandoverRequirements m_requirements;
    std::shared_ptr<DeliveryHandover> m_handover;
    std::optional<Record> m_list;
    bool m_busy = true;
    QString m_error;

    QLabel* m_title;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QLabel* m_introduction;
    QVBoxLayout* m_entryColumn;
    QList<QWidget*> m_entries;
    // What the entries show.
    Records m_renderedProofs;
    bool m_renderedManage = false;
    DeliveryProgressLine* m_progress;
    QLabel* m_errorLabel;
    DeliveryButton* m_close;
    DeliveryButton* m_photo = nullptr;
    DeliveryButton* m_video = nullptr;
};

/** "Accord du client": how the customer agreed to the video being used as a testimonial. Ends with the
 *  trimmed note ("Enregistrer", enabled once it has 5 characters) or with nothing ("Annuler"). */
class HandoverConsentDialog : public DeliveryDialogOf<QString> {
    Q_OBJECT

public:
    static constexpr int minimumNoteLength = 5;
    static constexpr int maximumNoteLength = 300;

    explicit HandoverConsentDialog(QWidget* parent = nullptr);
    ~HandoverConsentDialog() override;

    DeliveryTextField* noteField() const { return m_note; }
    DeliveryButton* cancelButton() const { return m_cancel; }
    DeliveryButton* saveButton() const { return m_save; }
    QSize sizeHint() const override;

private:
    DeliveryTextField* m_note;
    DeliveryButton* m_cancel;
    DeliveryButton* m_save;
};
