#pragma once

#include <chrono>

// Every time limit and pause of the client in one place. The product uses the
// defaults; a test shortens them through Timeouts::current(), the process's one set
// (kept in the service registry, so a new test world starts from the defaults).
struct Timeouts {
    using ms = std::chrono::milliseconds;

    ms netListenDelay{2000};      // connectivity follow-up starts this long after GlobalService.init
    ms netLoginEventDelay{2000};  // each live connection kind publishes LoginEvent this much later
    ms coreInitSettle{100};       // listenCoreConnection waits at least this before subscribing
    ms toastDuration{2000};       // a toast or info message stays this long
    ms backendTransfer{10000};    // connect, send and receive limit of backend requests
    ms geoProbe{2000};            // each IP-information service
    ms mirrorRequest{3000};       // each catalogue mirror request
    ms delayTestRequest{10000};   // send and receive limit of the controller's delay test
    ms coreStartLimit{20000};     // the whole connect sequence
    ms statusPoll{100};           // connection status poll interval
    ms coreStopSettle{1000};      // pause after the core is stopped
    ms coreStopLimit{10000};      // the core's stop call; past it the stop ends as failed
    ms coreStartSettle{2000};     // after the node screen starts the core itself, before it switches
    ms selectRetry{2000};         // between attempts to switch the selector
    ms selectRequest{2000};       // send and receive limit of one attempt to switch the selector
    ms systemProxyTool{5000};     // each desktop tool that clears the system proxy
    ms trafficStreamStart{30000}; // the traffic stream must begin within this
    ms mainDaemonPeriod{120000};  // main page periodic checks
    ms reviewAtStart{3000};       // review policy after the main page starts
    ms serverMessageDelay{500};   // a maintenance notice opens this long after its answer
    ms accountRefresh{600000};    // periodic user-record refresh
    ms logoutSettle{200};         // after a log-out: core stop and the next device login
    ms codeResendTick{1000};      // one step of a verification-code button's resend countdown
    ms loginEntrance{1500};       // the log-in page's content fades and rises in
    ms pageTransition{400};       // a page pushed on the main page slides in (and out when popped)
    ms windowRelease{10000};      // a window hidden or minimised this long lets go of its scene
    ms workingSetTrim{20000};     // still away this long after that: the pages it used go too
    ms firstFrameWait{2000};      // start-up waits this long at most for the window's first frame
    ms trayCheck{3000};           // how often the tray icon looks for a tray while there is none (ten times less with one)
    ms secretStoreAnswer{10000};  // a secret-store call not answered by then is "unknown" for now
    ms secretStoreRetry{30000};   // a store that has not answered, or refused, is asked again after this

    static Timeouts &current();
};
