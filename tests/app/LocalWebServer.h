#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vorn::test {

// python3's http.server on 127.0.0.1, serving the files of a folder on a port it chose; it
// keeps the request lines ("GET /appcast.xml?a=b HTTP/1.1") it logged.
class LocalWebServer {
public:
    explicit LocalWebServer(const QString& folder);
    ~LocalWebServer();
    LocalWebServer(const LocalWebServer&) = delete;
    LocalWebServer& operator=(const LocalWebServer&) = delete;

    bool isServing() const { return port_ != 0; }
    // The address of a file of the folder.
    QString address(const QString& file) const;
    // The request lines logged so far.
    QStringList requests();

private:
    QProcess server_;
    int port_ = 0;
    QByteArray log_;
};

// A server on 127.0.0.1 that accepts every connection and closes it unanswered.
class HangUpServer {
public:
    HangUpServer();
    ~HangUpServer();
    HangUpServer(const HangUpServer&) = delete;
    HangUpServer& operator=(const HangUpServer&) = delete;

    int port() const { return port_; }
    // How many connections it has closed so far.
    int closedConnections();

private:
    QProcess server_;
    int port_ = 0;
    QByteArray said_;
};

// Starts a python3 program and reads the port it prints on its first line; 0 when it didn't.
int startServer(QProcess& server, const QStringList& arguments, QByteArray& said);

} // namespace vorn::test
