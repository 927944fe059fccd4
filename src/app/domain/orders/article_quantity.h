#pragma once

#include <QString>
#include <QtGlobal>

// Quantities of articles in milliunits (1 article = 1000), written the French way.
class ArticleQuantity {
public:
    // 2500 → "2,5"; 1005 → "1,005"; 3000 → "3"; 0 → "0"; no thousands separator. A negative
    // quantity (never sent by the backend) keeps its sign: −1200 → "-1,2", −500 → "-0,5".
    static QString format(qint64 milliunits);
};
