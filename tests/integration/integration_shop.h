#pragma once

// A workspace of its own for one integration test: an owner, one shop open for delivery, couriers and
// orders, made with the database superuser. Suites share one backend and run side by side; nothing they
// read or count in the demo data changes because of this one.

#include "backend_fixture.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <stdexcept>

struct IntegrationShop {
    QString workspace;
    QString store;
    QString ownerEmail;
    QString ownerId;
    QString password;

    // A new owner (with the demo password) and a new XAF shop in Douala.
    static IntegrationShop create(BackendFixture& backend, const QString& label) {
        IntegrationShop shop;
        shop.password = backend.demoPassword();
        shop.ownerEmail = uniqueEmail(QStringLiteral("owner"));
        shop.ownerId = createUser(backend, shop.ownerEmail, QStringLiteral("Odile"), QStringLiteral("Essai"));
        const QString name = label + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::Id128).left(8);
        shop.workspace = backend.sqlValue(
            QStringLiteral(
                "insert into ardisto.workspaces(name, owner_user_id, default_currency, default_timezone,"
                " created_at) values ($1, $2::uuid, 'XAF', 'Africa/Douala',"
                " ardisto.trevando_now() - interval '30 days') returning id"),
            {name, shop.ownerId});
        shop.store = backend.sqlValue(
            QStringLiteral(
                "insert into ardisto.stores(workspace_id, name, currency_code, timezone, delivery_enabled)"
                " values ($1::uuid, $2, 'XAF', 'Africa/Douala', true) returning id"),
            {shop.workspace, name});
        backend.sql(QStringLiteral("insert into ardisto.shops(workspace_id, name, ardisto_store_id)"
                                   " values ($1::uuid, $2, $3::uuid)"),
                    {shop.workspace, name, shop.store});
        backend.sql(QStringLiteral("insert into ardisto.handover_policies(workspace_id, video_required,"
                                   " photo_required) values ($1::uuid, false, false)"),
                    {shop.workspace});
        if (shop.workspace.isEmpty() || shop.store.isEmpty())
            throw std::runtime_error("the integration shop could not be created");
        return shop;
    }

    // A confirmed account with the demo password; its id.
    static QString createUser(BackendFixture& backend, const QString& email, const QString& first,
                              const QString& last) {
        return backend.sqlValue(QStringLiteral("select trevando_seed.person($1, $2, $3, $4)"),
                                {email, first, last, backend.demoPassword()});
    }

    // An active courier membership of the user covering this shop; its id.
    QString addCourier(BackendFixture& backend, const QString& userId, const QString& email,
                       const QString& label) const {
        return backend.sqlValue(
            QStringLiteral("select trevando_seed.member($1::uuid, 'couriers', $2::uuid, $3, $4,"
                           " true, false, array[$5::uuid])"),
            {workspace, userId, email, label, store});
    }

    // A planned order of two lines (2 × 1 000 and 1 × 500 XAF), created `minutesAgo` before the business
    // clock; its id.
    QString addOrder(BackendFixture& backend, const QString& number, int minutesAgo = 60) const {
        return backend.sqlValue(
            QStringLiteral("select ardisto.create_delivery($1::uuid, 'ORD-' || $2, $2, 'XAF',"
                           " jsonb_build_array(trevando_seed.line('Article', 2, 1000), "
                           "trevando_seed.line('Autre', 1, 500)),"
                           " 0, ardisto.trevando_now() - make_interval(mins => $3::integer),"
                           " '{\"name\": \"Client Essai\", \"phone\": \"+237 600 00 00 00\"}',"
                           " '{\"street_line\": \"Rue Essai\", \"district\": \"Akwa\", \"city\": \"Douala\","
                           " \"country_code\": \"CM\", \"instructions\": \"\"}')"),
            {store, number, QString::number(minutesAgo)});
    }
};
