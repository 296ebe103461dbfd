// The account flows against the development service, running in-process.
#include "account_flows.h"
#include "dev_service_peer.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    AccountFlows flows([] { return std::make_unique<DevServicePeer>(); });
    return QTest::qExec(&flows, argc, argv);
}
