// orvane-devservice: the backend, the two catalogue mirrors and the four
// IP-information services on loopback, so the client runs end to end on one machine.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>

#include "dev_service.h"

int main(int argc, char **argv)
{
    using namespace devservice;
    const auto parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.showHelp) {
        std::cout << usageText();
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << "orvane-devservice: " << parsed.error << "\n" << usageText();
        return 2;
    }

    // Block the stop signals before any thread starts, so only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevService service(parsed.options);
    std::string error;
    if (!service.start(error)) {
        std::cerr << "orvane-devservice: " << error << "\n";
        return 1;
    }
    std::cout << service.readyLine() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    std::cerr << "orvane-devservice: stopping on " << (received == SIGINT ? "SIGINT" : "SIGTERM") << "\n";
    service.stop();
    return 0;
}
