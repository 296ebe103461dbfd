// The account flows against the in-process fake backend.
#include "account_flows.h"
#include "fake_backend.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    AccountFlows flows([] { return std::make_unique<FakeBackend>(); });
    return QTest::qExec(&flows, argc, argv);
}
