#pragma once

#include <QtGlobal>

#include <memory>

class QNetworkReply;

// Aborts `reply` as soon as its body is known to exceed `maxBytes`, from its announced
// length or from what has arrived, so an endless or oversized answer never sits whole
// in memory. The flag turns true when that happened; the reply then ends as cancelled.
std::shared_ptr<bool> capReplySize(QNetworkReply *reply, qint64 maxBytes);
