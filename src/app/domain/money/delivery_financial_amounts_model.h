#pragma once

#include "domain/money/delivery_amounts.h"
#include "domain/money/delivery_money.h"
#include "domain/records/record.h"

#include <QString>
#include <optional>

// The per-order amounts of a delivery row's `financial` record, all in the minor unit
// of `currencyCode`.
struct DeliveryFinancialAmountsModel {
    QString currencyCode;
    std::optional<MinorAmount> invoiceTotal; // absent or null: none
    MinorAmount invoiceExtra;                // absent or null: 0
    MinorAmount planned;
    MinorAmount confirmedSales;
    MinorAmount cashDeclared;
    MinorAmount deposited;
    MinorAmount cashToDeposit;
    MinorAmount uncollectedSales;
    MinorAmount unsold;
    MinorAmount cancelled;
    MinorAmount saleConfirmationPending; // absent or null: 0

    // Reads every field in the order above. A currency_code that is not a text throws
    // TypeError("Code devise invalide"); an amount that deliveryMinorAmount rejects (a required
    // one missing included) throws its FormatError("Montant financier entier invalide").
    static DeliveryFinancialAmountsModel parse(const Record& financial);
    // The same from a block's amounts already read (the currency code is read from the block).
    static DeliveryFinancialAmountsModel parse(const Record& financial, const DeliveryAmounts& amounts);
};
