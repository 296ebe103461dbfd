#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// Serves an httplib server on a thread of its own: bind (connections queue from then
// on), start the accept loop, stop it and wait for the thread. The development core,
// the development service and the test fakes all serve this way. Free of Qt.
class HttpServerThread {
public:
    explicit HttpServerThread(httplib::Server &server) : _server(server) {}
    HttpServerThread(const HttpServerThread &) = delete;
    HttpServerThread &operator=(const HttpServerThread &) = delete;
    ~HttpServerThread() { stop(); }

    // Binds host:port, port 0 taking an ephemeral port. The bound port, or -1.
    int bind(const std::string &host, int port)
    {
        if (port == 0) {
            _port = _server.bind_to_any_port(host);
        } else {
            _port = _server.bind_to_port(host, port) ? port : -1;
        }
        return _port;
    }

    // Starts the accept loop after a successful bind.
    void start()
    {
        if (_thread.joinable() || _port <= 0)
            return;
        _listenEnded = false;
        _thread = std::thread([this] {
            _server.listen_after_bind();
            _listenEnded = true;
        });
    }

    // Binds and starts; the bound port, or -1.
    int serve(const std::string &host, int port)
    {
        if (bind(host, port) > 0)
            start();
        return _port;
    }

    // True once the accept loop runs; false if it has not within `limit` or has ended.
    bool waitUntilRunning(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!_server.is_running()) {
            if (_listenEnded || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Ends the accept loop and waits for the thread. A stop that came before the loop
    // began would be lost, so it waits for the loop first.
    void stop()
    {
        if (!_thread.joinable())
            return;
        while (!_server.is_running() && !_listenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        _server.stop();
        _thread.join();
    }

    int port() const { return _port; }

private:
    httplib::Server &_server;
    std::thread _thread;
    std::atomic<bool> _listenEnded{false};
    int _port = -1;
};
