/*
 * Fakes the delivery settings repository with public fields that a test sets before a call and
 * reads afterwards. Each method first counts or records its arguments and only then throws when
 * its fail flag is set, so a refused call still leaves a trace. createTerms also grows the rates
 * that later setup reads return.
 */
#pragma once

// A settings repository answering from fields, for the team tab's tests, benchmarks and gallery.

#include "data/delivery_settings_repository.h"

#include <QList>
#include <stdexcept>

class ScriptedDeliverySettings : public DeliverySettingsRepository {
public:
    struct Save {
        QString rate;
        bool admission = false;
        qint64 revision = 0;
    };

    DeliverySetup answer;
    int reads = 0;
    bool failRead = false;
    bool failSave = false;
    bool failTerms = false;
    bool failEnrol = false;
    QList<Save> saves;
    QList<DeliveryTermsRequest> terms;
    int enrolments = 0;

    QCoro::Task<DeliverySetup> setup(Record) override {
        ++reads;
        if (failRead)
            throw std::runtime_error("refused");
        // The result is a copy of answer taken when the body runs, and reads counts refused
        // attempts too.
        const DeliverySetup out = answer;
        co_return out;
    }
    QCoro::Task<> saveSetup(Record, QString rateId, bool admission, qint64 revision) override {
        // The save is appended before the failure check, so saves also lists a refused attempt.
        saves.append({rateId, admission, revision});
        if (failSave)
            throw std::runtime_error("stale");
        co_return;
    }
    // The new terms are listed from then on, with the id "new".
    QCoro::Task<QString> createTerms(Record, DeliveryTermsRequest request) override {
        terms.append(request);
        if (failTerms)
            throw std::runtime_error("invalid");
        answer.rates.append({QStringLiteral("new"), request.label + QStringLiteral(" · standard · XAF")});
        co_return QStringLiteral("new");
    }
    QCoro::Task<> enrolOwnerAsCourier(Record) override {
        ++enrolments;
        if (failEnrol)
            throw std::runtime_error("refused");
        co_return;
    }
};
