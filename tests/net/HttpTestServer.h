// A small HTTP/1.1 server on the loopback for the HTTP client's tests: one
// thread per connection, every request recorded, each answered by a handler
// the test gives. Answers can be held back until the test releases them, so
// a test can keep requests running. The server stops (and joins its threads)
// when it goes out of scope.
#pragma once

#include "common/HangLimit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpTestRequest {
    std::string line; // the request line as it came, without its line end
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct HttpTestResponse {
    int status = 200;
    std::string body;
    std::vector<std::string> headers; // extra "Name: value" lines
    bool contentLength = true;        // false: the body ends when the connection closes
    bool hold = false;                // wait for Release before answering
};

class HttpTestServer {
public:
    explicit HttpTestServer(std::function<HttpTestResponse(const HttpTestRequest&)> handler)
        : m_Handler(std::move(handler))
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t l = sizeof a;
        if (bind(m_Listen, (sockaddr*)&a, sizeof a) == 0 && listen(m_Listen, 32) == 0 &&
            getsockname(m_Listen, (sockaddr*)&a, &l) == 0)
            m_Port = ntohs(a.sin_port);
        m_Accept = std::thread([this] { AcceptLoop(); });
    }
    ~HttpTestServer()
    {
        m_Stop = true;
        Release(1 << 20);
        m_Accept.join();
        for (auto& t : m_Connections) t.join();
        close(m_Listen);
    }

    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

    std::vector<HttpTestRequest> Requests()
    {
        std::lock_guard<std::mutex> g(m_Lock);
        return m_Requests;
    }
    // Waits (at most 10 s) until n requests have arrived.
    bool WaitForRequests(size_t n)
    {
        std::unique_lock<std::mutex> g(m_Lock);
        return m_Changed.wait_for(g, std::chrono::seconds(10), [&] { return m_Requests.size() >= n; });
    }
    // Lets n held answers go (the oldest first).
    void Release(int n)
    {
        std::lock_guard<std::mutex> g(m_Lock);
        m_Released += n;
        m_Changed.notify_all();
    }

private:
    void AcceptLoop()
    {
        while (!m_Stop) {
            pollfd p{m_Listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept(m_Listen, nullptr, nullptr);
            if (fd < 0) continue;
            m_Connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Reads until the headers and the announced body are in; false when the
    // peer closed first or the hang limit passed.
    static bool ReadRequest(int fd, HttpTestRequest* out)
    {
        std::string data;
        char chunk[65536];
        size_t headerEnd = std::string::npos;
        size_t need = 0;
        auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + need) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            data.append(chunk, (size_t)n);
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string head = data.substr(0, headerEnd);
                size_t lineEnd = head.find("\r\n");
                std::string first = head.substr(0, lineEnd);
                out->line = first;
                size_t s1 = first.find(' '), s2 = first.rfind(' ');
                out->method = first.substr(0, s1);
                out->path = first.substr(s1 + 1, s2 - s1 - 1);
                size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
                while (at < head.size()) {
                    size_t e = head.find("\r\n", at);
                    if (e == std::string::npos) e = head.size();
                    std::string line = head.substr(at, e - at);
                    size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string name = line.substr(0, colon);
                        for (auto& c : name) c = (char)std::tolower((unsigned char)c);
                        size_t v = line.find_first_not_of(' ', colon + 1);
                        out->headers[name] = v == std::string::npos ? "" : line.substr(v);
                    }
                    at = e + 2;
                }
                auto cl = out->headers.find("content-length");
                need = cl == out->headers.end() ? 0 : std::stoul(cl->second);
            }
        }
        if (headerEnd == std::string::npos) return false;
        out->body = data.substr(headerEnd + 4, need);
        return true;
    }

    static void SendAll(int fd, const std::string& s)
    {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += (size_t)n;
        }
    }

    void Serve(int fd)
    {
        HttpTestRequest request;
        if (ReadRequest(fd, &request)) {
            HttpTestResponse response = m_Handler(request);
            {
                std::unique_lock<std::mutex> g(m_Lock);
                m_Requests.push_back(request);
                m_Changed.notify_all();
                if (response.hold) {
                    m_Changed.wait(g, [&] { return m_Released > 0; });
                    m_Released--;
                }
            }
            std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Answer\r\nConnection: close\r\n";
            for (const auto& h : response.headers) text += h + "\r\n";
            if (response.contentLength) text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
            text += "\r\n";
            if (request.method != "HEAD") text += response.body;
            SendAll(fd, text);
        }
        shutdown(fd, SHUT_WR);
        close(fd);
    }

    std::function<HttpTestResponse(const HttpTestRequest&)> m_Handler;
    int m_Listen = -1;
    int m_Port = -1;
    std::atomic<bool> m_Stop{false};
    std::thread m_Accept;
    std::vector<std::thread> m_Connections; // accept thread only, joined at the end
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<HttpTestRequest> m_Requests;
    int m_Released = 0;
};
