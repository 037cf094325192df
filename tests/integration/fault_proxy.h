#pragma once

// A TCP proxy on loopback between the client and the stand-in clinic server that breaks the requests it is
// told to: the reply held back for a while, the reply lost after the server has acted, the connection cut before
// the request reaches the server, a 500 page of the proxy's own in place of the server's answer, or the server's
// answer cut in the middle of its body (a whole HTTP reply, its length told anew). Requests it is not told about
// pass untouched. Each connection carries one request: the fault set when it arrives.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

class FaultProxy : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        None,
        Delay, // the server's reply reaches the client `delayMs` later
        LoseReply, // the server gets the request and acts; its reply is thrown away and the connection closed
        Cut, // the connection closes once the request has arrived; the server never sees it
        ServerError, // the proxy answers 500 with an HTML page; the server never sees the request
        Truncate, // the server acts; its reply reaches the client with the first half of its body only
        Unnamed, // the server acts; its reply reaches the client without the "_id" its "data" names
    };

    FaultProxy(quint16 upstreamPort, QObject* parent = nullptr);

    quint16 port() const { return server_.serverPort(); }
    QString baseUrl() const;

    // Breaks every request whose target contains `pathPart` with `fault` until set again.
    void breakRequests(const std::string& pathPart, Fault fault, int delayMs = 0);
    void heal() { breakRequests({}, Fault::None); }
    // Requests the fault was applied to.
    int broken() const { return broken_; }

private:
    void accept();

    QTcpServer server_;
    quint16 upstream_;
    QByteArray pathPart_;
    Fault fault_ = Fault::None;
    int delayMs_ = 0;
    int broken_ = 0;
};
