#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <memory>

class QTemporaryFile;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One parsed HTTP/1.1 request. Header names are stored lower-case.
struct GatewayRequest {
    QByteArray method;
    QByteArray target;  // as sent on the request line
    QByteArray rawPath; // target without the query, still percent-encoded
    QString path;       // percent-decoded path
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;
    // A body the connection wrote to disk instead (uploads): complete, positioned anywhere. body is empty
    // then.
    std::shared_ptr<QTemporaryFile> bodyFile;
    QHostAddress peer;

    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QString queryValue(const QString& key) const;
};

// A complete answer. Bodies are small JSON documents or stored objects (capped on upload).
struct GatewayResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    bool closeConnection = false;
    // Closes the connection without a complete answer (fault injection for clients' retry logic).
    bool dropWithoutAnswer = false;
    // Sends the head and the first byte of the body at once, the rest this many milliseconds later, then
    // closes (a slow body, for clients' deadlines).
    int bodyDelayMs = 0;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const;

    static GatewayResponse json(int status, const QJsonValue& value);
    static GatewayResponse jsonText(int status, QByteArray text);
    static GatewayResponse empty(int status);
};

QByteArray httpReasonPhrase(int status);
