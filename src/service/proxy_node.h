#pragma once

#include <QObject>

// Owns the in-memory node catalogue.
class ProxyNodeController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
