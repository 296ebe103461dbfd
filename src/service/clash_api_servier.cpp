#include "service/clash_api_servier.h"

#include "utils/logger.h"
#include "utils/timeouts.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

QCoro::Task<bool> ClashApiService::changeSelect(QString name)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy); // the controller is on loopback, never behind a proxy
    QNetworkRequest request(QUrl(controllerOrigin() + QStringLiteral("/proxies/select")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(static_cast<int>(Timeouts::current().selectRequest.count()));
    const std::string body = nlohmann::ordered_json{{"name", name.toStdString()}}.dump();

    std::unique_ptr<QNetworkReply> reply(manager.put(request, QByteArray::fromStdString(body)));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 204)
        co_return true;
    if (reply->error() != QNetworkReply::NoError)
        logger.warning(QStringLiteral("Attempt select %1 failed: %2").arg(name, reply->errorString()));
    co_return false;
}
