/*
 * Runs small python3 servers as child processes on the loopback address and learns from their
 * output what they did. Both constructors go through startServer for the port, and a port of 0
 * means the server did not come up. The two query methods take in any new output and search
 * everything gathered since the start, so their results add up over the server's life.
 */
#include "LocalWebServer.h"

#include <QRegularExpression>

namespace vorn::test {

int startServer(QProcess& server, const QStringList& arguments, QByteArray& said) {
    server.setProgram(QStringLiteral("python3"));
    // With -u python does not buffer its output; through a pipe the port line could otherwise be
    // held back.
    server.setArguments(QStringList{QStringLiteral("-u")} + arguments);
    server.start();
    if (!server.waitForStarted(10000)) return 0;
    static const QRegularExpression port(QStringLiteral("port (\\d+)"));
    // The line may arrive in pieces, so the match runs over all the text so far: "port 43125"
    // gives 43125. The ten seconds apply to each wait, not to the whole loop.
    while (server.waitForReadyRead(10000)) {
        said += server.readAllStandardOutput();
        const QRegularExpressionMatch match = port.match(QString::fromUtf8(said));
        if (match.hasMatch()) return match.captured(1).toInt();
    }
    return 0;
}

LocalWebServer::LocalWebServer(const QString& folder) {
    QByteArray said;
    // The final "0" lets the system choose a free port, so servers running side by side don't
    // collide.
    port_ = startServer(server_,
                        {QStringLiteral("-m"), QStringLiteral("http.server"),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--directory"), folder, QStringLiteral("0")},
                        said);
}

LocalWebServer::~LocalWebServer() {
    server_.kill();
    server_.waitForFinished(5000);
}

QString LocalWebServer::address(const QString& file) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(file);
}

QStringList LocalWebServer::requests() {
    // http.server logs its requests to standard error, and waitForReadyRead only watches the
    // current read channel.
    server_.setReadChannel(QProcess::StandardError);
    // Keeps taking in output until 50 milliseconds pass without any.
    while (server_.waitForReadyRead(50)) {
    }
    log_ += server_.readAllStandardError();
    // Picks the quoted part that begins with a method in capitals and a space, without the quotes.
    static const QRegularExpression request(QStringLiteral("\"([A-Z]+ [^\"]*)\""));
    QStringList lines;
    for (auto it = request.globalMatch(QString::fromUtf8(log_)); it.hasNext();)
        lines << it.next().captured(1);
    return lines;
}

HangUpServer::HangUpServer() {
    // The port is printed after listen(), so a client that knows it can connect. "closed" is
    // printed after the close, so the count never runs ahead of it.
    const QString program = QStringLiteral("import socket\n"
                                           "s = socket.socket()\n"
                                           "s.bind(('127.0.0.1', 0))\n"
                                           "s.listen()\n"
                                           "print('port', s.getsockname()[1])\n"
                                           "while True:\n"
                                           "    c, _ = s.accept()\n"
                                           "    c.close()\n"
                                           "    print('closed')\n");
    port_ = startServer(server_, {QStringLiteral("-c"), program}, said_);
}

HangUpServer::~HangUpServer() {
    server_.kill();
    server_.waitForFinished(5000);
}

int HangUpServer::closedConnections() {
    while (server_.waitForReadyRead(50)) {
    }
    // said_ already holds what startServer read, so connections closed that early are counted too.
    said_ += server_.readAllStandardOutput();
    return int(said_.count("closed\n"));
}

} // namespace vorn::test
