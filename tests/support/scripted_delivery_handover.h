/*
 * Stands in for the handover-proof service in screen tests and the gallery. Every call first
 * appends to calls and stores its arguments, then waits while hold is set, then throws its
 * scripted error if one is set, and only then answers from the scripted fields. Errors are never
 * cleared here, so every later call fails the same way until the test resets them. Waiting is done
 * by polling, so it needs a running event loop.
 */
#pragma once

// Handover proofs answered from a script, for screen tests and the gallery: every call is remembered, may be
// held until released, and answers its scripted value or failure.

#include "application/delivery_handover.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QList>
#include <QStringList>
#include <chrono>
#include <exception>
#include <tuple>

class ScriptedDeliveryHandover final : public DeliveryHandover {
public:
    // The arguments of one setTestimonial call, kept in testimonials in call order.
    struct Testimonial {
        QString proofId;
        bool consent = false;
        std::optional<QString> note;
    };

    // While true every call waits (the screen stays busy).
    bool hold = false;
    // Each call's name; list calls add the delivery id, e.g. "list d1".
    QStringList calls;

    // Successive list answers; the last one repeats. Without any: a record of no proof.
    QList<Record> lists;
    std::exception_ptr listError;
    Record policyAnswer;
    std::exception_ptr policyError;
    HandoverRequirements requirementsAnswer;
    std::exception_ptr requirementsError;
    std::exception_ptr saveError;
    QList<std::pair<bool, bool>> savedPolicies; // (photo, video)
    QList<PickedHandoverVideo> uploads;
    std::exception_ptr uploadError;
    QList<Testimonial> testimonials;
    std::exception_ptr testimonialError;
    // signedUrl returns this same link whatever object path it is given.
    QString link = QStringLiteral("http://127.0.0.1:1/storage/v1/object/sign/b/p.mp4?token=t");
    std::exception_ptr signError;
    QStringList signedPaths;

    // A list answer of the workspace with these proofs.
    static Record listOf(Records proofs, bool canManage = false) {
        QJsonArray videos;
        for (const Record& proof : proofs)
            videos.append(proof);
        // With no proofs this is the same answer that list gives when lists is empty.
        return Record{{QStringLiteral("workspace_id"), QStringLiteral("w1")},
                      {QStringLiteral("can_manage"), canManage},
                      {QStringLiteral("videos"), videos}};
    }
    // Size is stored as a double because JSON numbers are doubles, the object path is
    // "w1/d1/<id>.bin", and consent_note appears only when consent is true.
    static Record proof(const QString& id, const QString& kind, qint64 size, bool consent = false,
                        const QString& note = {}) {
        Record record{
            {QStringLiteral("id"), id},
            {QStringLiteral("media_kind"), kind},
            {QStringLiteral("size_bytes"), double(size)},
            {QStringLiteral("object_path"), QString(QStringLiteral("w1/d1/") + id + QStringLiteral(".bin"))},
            {QStringLiteral("testimonial_consent"), consent}};
        if (consent)
            record.insert(QStringLiteral("consent_note"), note);
        return record;
    }

    QCoro::Task<Record> list(QString, QString deliveryId) override {
        calls << QStringLiteral("list ") + deliveryId;
        co_await held();
        rethrow(listError);
        if (lists.isEmpty())
            co_return listOf({});
        // With three queued answers, successive calls return the first, then the second, then the
        // third for every later call.
        const Record answer = lists.size() > 1 ? lists.takeFirst() : lists.first();
        co_return answer;
    }
    QCoro::Task<Record> policy(QString) override {
        calls << QStringLiteral("policy");
        co_await held();
        rethrow(policyError);
        // Copies: GCC 12 moves a member named in co_return.
        const Record answer = policyAnswer;
        co_return answer;
    }
    QCoro::Task<HandoverRequirements> requirements(QString) override {
        calls << QStringLiteral("requirements");
        co_await held();
        rethrow(requirementsError);
        const HandoverRequirements answer = requirementsAnswer;
        co_return answer;
    }
    QCoro::Task<Record> savePolicy(QString, bool photo, bool video) override {
        calls << QStringLiteral("savePolicy");
        // Arguments are recorded before the hold and the error, so a held or failing call still
        // shows up here.
        savedPolicies.append({photo, video});
        co_await held();
        rethrow(saveError);
        co_return Record{{QStringLiteral("workspace_id"), QStringLiteral("w1")},
                         {QStringLiteral("video_required"), video},
                         {QStringLiteral("photo_required"), photo},
                         {QStringLiteral("can_manage"), true}};
    }
    QCoro::Task<void> upload(PickedHandoverVideo picked, QString, QString) override {
        calls << QStringLiteral("upload");
        uploads << picked;
        co_await held();
        rethrow(uploadError);
    }
    QCoro::Task<void> setTestimonial(QString, QString proofId, bool consent,
                                     std::optional<QString> note) override {
        calls << QStringLiteral("setTestimonial");
        testimonials << Testimonial{proofId, consent, note};
        co_await held();
        rethrow(testimonialError);
    }
    QCoro::Task<QString> signedUrl(QString objectPath) override {
        calls << QStringLiteral("signedUrl");
        signedPaths << objectPath;
        co_await held();
        rethrow(signError);
        const QString answer = link;
        co_return answer;
    }

private:
    QCoro::Task<> held() {
        // hold is checked every 5 ms, so clearing it takes effect at the next check while the
        // event loop runs.
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    // A null pointer means no scripted failure.
    static void rethrow(const std::exception_ptr& error) {
        if (error)
            std::rethrow_exception(error);
    }
};
