#pragma once

#include "http_server_thread.h"
#include "loopback.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// An HTTP server on 127.0.0.1 at an ephemeral port, serving on its own thread and
// recording every request it receives. Add routes through `server` before start().
class FakeHttp {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string target; // as sent, query included
        std::string authorization;
        std::chrono::steady_clock::time_point at;
    };

    httplib::Server server;

    FakeHttp()
    {
        // One request per connection, so stopping never waits for an idle keep-alive.
        server.set_keep_alive_max_count(1);
        server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard guard(_lock);
            _seen.push_back({req.method, req.path, req.target, req.get_header_value("Authorization"),
                             std::chrono::steady_clock::now()});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Bodies are read after routing starts, so they are recorded once answered.
        server.set_logger([this](const httplib::Request &req, const httplib::Response &) {
            std::lock_guard guard(_lock);
            _bodies.push_back(req.body);
        });
    }

    ~FakeHttp()
    {
        release();
        _serving.stop();
    }

    void start() { _port = _serving.serve("127.0.0.1", 0); }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    int port() const { return _port; }

    std::vector<Seen> requests() const
    {
        std::lock_guard guard(_lock);
        return _seen;
    }
    // The request bodies, in the order their answers were sent.
    std::vector<std::string> bodies() const
    {
        std::lock_guard guard(_lock);
        return _bodies;
    }
    int count() const
    {
        std::lock_guard guard(_lock);
        return static_cast<int>(_seen.size());
    }

    // Called from a handler: blocks it until release() or the end of the fake, so the
    // client sees a service that does not answer in time.
    void hold()
    {
        std::unique_lock guard(_lock);
        _holdCv.wait(guard, [this] { return _released; });
    }
    void release()
    {
        {
            std::lock_guard guard(_lock);
            _released = true;
        }
        _holdCv.notify_all();
    }

private:
    mutable std::mutex _lock;
    std::condition_variable _holdCv;
    bool _released = false;
    std::vector<Seen> _seen;
    std::vector<std::string> _bodies;
    HttpServerThread _serving{server};
    int _port = 0;
};

// A server that answers every GET of `path` with `status` and `body`.
inline void serveGet(FakeHttp &fake, const std::string &path, int status, std::string body,
                     std::string type = "application/json")
{
    fake.server.Get(path, [status, body = std::move(body), type = std::move(type)](const httplib::Request &,
                                                                                    httplib::Response &res) {
        res.status = status;
        if (!body.empty())
            res.set_content(body, type);
    });
}

