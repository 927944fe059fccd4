#pragma once

#include "backend/backend_error.h"
#include "backend/http_client.h"

#include <QHash>
#include <QNetworkReply>
#include <optional>

/**
 * An HttpClient whose answers the test scripts, by address. A body goes to the request's body sink in pieces
 * when it has one (as the real client does for a 2xx answer), and the request's cap is enforced the same way.
 * An answer may fail with a network error once some of its body has been handed over.
 */
class ScriptedHttpClient : public HttpClient {
public:
    struct Answer {
        int status = 200;
        QByteArray body = {};
        qsizetype piece = 64 * 1024;
        std::optional<qsizetype> failAfter = {}; // a NetworkError once this many bytes went out
    };
    QHash<QUrl, Answer> answers;
    QList<HttpRequest> requests;

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        requests.append(request);
        const auto it = answers.constFind(request.url);
        if (it == answers.constEnd())
            throw NetworkError(QNetworkReply::HostNotFoundError);
        const Answer answer = *it;
        HttpResponse response;
        response.status = answer.status;
        if (request.onHead)
            request.onHead(answer.status);
        const bool sink = request.bodySink && answer.status >= 200 && answer.status <= 299;
        for (qsizetype at = 0; at < answer.body.size(); at += answer.piece) {
            if (answer.failAfter && at >= *answer.failAfter)
                throw NetworkError(QNetworkReply::RemoteHostClosedError);
            const QByteArrayView piece =
                QByteArrayView(answer.body).sliced(at, std::min(answer.piece, answer.body.size() - at));
            if (request.maxBodyBytes >= 0 && at + piece.size() > request.maxBodyBytes)
                throw BodyTooLargeError(request.maxBodyBytes);
            if (sink) {
                if (!request.bodySink(piece))
                    throw NetworkError(QNetworkReply::OperationCanceledError);
            } else {
                response.body.append(piece);
            }
        }
        co_return response;
    }
};
