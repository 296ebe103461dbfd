#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A failure of the HTTP client: no reply, a reply too slow, a status outside 200 to
// 299 or a reply that cannot be read. Callers never see it; get() and post() turn it
// into the failure envelope.
struct HttpError {
    enum class Type {
        timeout,         // nothing moved for the transfer limit; the message says "time out"
        badResponse,     // a status outside 200 to 299, or an unreadable or oversized reply
        cancel,          // the request was aborted from outside
        connectionError, // refused, reset, name or TLS failure
        unknown,
    };

    Type type = Type::unknown;
    QString message;
    int statusCode = 0;                   // 0 when no status arrived
    std::optional<QByteArray> replyBody;  // when a reply arrived

    QString typeName() const
    {
        switch (type) {
        case Type::timeout: return QStringLiteral("timeout");
        case Type::badResponse: return QStringLiteral("badResponse");
        case Type::cancel: return QStringLiteral("cancel");
        case Type::connectionError: return QStringLiteral("connectionError");
        case Type::unknown: break;
        }
        return QStringLiteral("unknown");
    }

    QString toString() const { return typeName() + QStringLiteral(": ") + message; }
};
