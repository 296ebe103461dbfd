/*
 * Checks each progress report of a reply against the limit and shares a flag with the caller.
 */
#include "logic/base/reply_cap.h"

#include <QNetworkReply>

std::shared_ptr<bool> capReplySize(QNetworkReply *reply, qint64 maxBytes)
{
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, maxBytes](qint64 received, qint64 total) {
                         if (*tooLarge || (received <= maxBytes && total <= maxBytes))
                             return;
                         *tooLarge = true;
                         // abort() emits finished() itself, so handlers reading the flag need it
                         // set beforehand.
                         reply->abort();
                     });
    return tooLarge;
}
