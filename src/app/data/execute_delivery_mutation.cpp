#include "data/execute_delivery_mutation.h"

#include "backend/backend_error.h"
#include "data/delivery_repository.h"

using namespace Qt::StringLiterals;

namespace {

// Five digits or upper-case letters: the shape of an SQLSTATE, unlike the REST layer's codes.
bool isSqlState(QStringView code) {
    if (code.size() != 5) {
        return false;
    }
    for (const QChar c : code) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isDeliveryMutationRefusal(QStringView code) {
    if (!isSqlState(code)) {
        return false;
    }
    return code == u"40001" || code == u"P0001" || code.startsWith(u"22") || code.startsWith(u"23") ||
           code.startsWith(u"42");
}

QCoro::Task<DeliveryMutationResult> executeDeliveryMutation(std::shared_ptr<DeliveryRepository> repository,
                                                            Record request) {
    bool refused = false;
    try {
        co_await repository->execute(request);
        DeliveryMutationResult done;
        co_return done;
    } catch (const BackendError& error) {
        refused = isDeliveryMutationRefusal(error.code());
    } catch (...) {
        // Network loss, the client's time limit, anything unexpected: the backend may or may not
        // have applied it, so the request stays for a retry with the same key.
        refused = false;
    }
    DeliveryMutationResult result;
    if (refused) {
        result.message =
            u"Opération refusée ou modifiée par un autre utilisateur. Actualisez puis vérifiez."_s;
    } else {
        result.pending = request;
        result.message = u"Confirmation non reçue. Réessayez la même opération."_s;
    }
    co_return result;
}
