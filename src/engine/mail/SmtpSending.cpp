#include "engine/mail/SmtpSending.h"

#include "core/util/LoadedLibrary.h"

#include <QByteArrayList>

#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <memory>

#include <arpa/inet.h>

namespace vorn::engine {

namespace {

const QString kSendFailedLoc = QStringLiteral("A41F7C2E-6D95-4B08-9E3A-C27B5F1D8064");
const QString kNoMechanismLoc = QStringLiteral("5E0B93D7-1A4C-4F62-8B7E-D3C6A90F2E15");
const QString kBadHostLoc = QStringLiteral("D8C25A1F-7E34-4B9D-A06E-1F5B8C3D7A92");
const QString kLoadLoc = QStringLiteral("3C8E1F52-7A09-4D6B-B2E4-95F06A1C7D38");
const QString kNoTlsLoc = QStringLiteral("9B4E27C1-5D80-4A3F-8E16-C07A3F95D2B8");

std::atomic<bool> gPasswordInClearToLoopback{true};

// The few libcurl calls the sender makes, reached through the library loaded the first time a
// mail goes out: linked into the program, libcurl and the dozens of libraries it needs would be
// loaded and relocated at the start of every run, and most runs send no mail.
struct CurlLibrary {
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
};

Result<CurlLibrary> loadCurl() {
    // By its soname: the one version of the interface the sender is written for.
    const LoadedLibrary library("libcurl.so.4");
    if (!library.isValid())
        return Error::vorn(CURLE_FAILED_INIT, kLoadLoc,
                           QStringLiteral("Couldn't load libcurl: %1").arg(library.failure()));
    CurlLibrary curl;
    CURLcode (*globalInit)(long) = nullptr;
    if (!library.find("curl_global_init", globalInit) ||
        !library.find("curl_easy_init", curl.easyInit) ||
        !library.find("curl_easy_setopt", curl.easySetopt) ||
        !library.find("curl_easy_perform", curl.easyPerform) ||
        !library.find("curl_easy_cleanup", curl.easyCleanup) ||
        !library.find("curl_easy_strerror", curl.easyStrerror) ||
        !library.find("curl_slist_append", curl.slistAppend) ||
        !library.find("curl_slist_free_all", curl.slistFreeAll))
        return Error::vorn(CURLE_FAILED_INIT, kLoadLoc,
                           QStringLiteral("libcurl lacks a call the mail sender makes"));
    if (const CURLcode initialised = globalInit(CURL_GLOBAL_DEFAULT); initialised != CURLE_OK)
        return Error::vorn(int(initialised), kLoadLoc,
                           QStringLiteral("Couldn't initialise libcurl: %1")
                               .arg(QString::fromUtf8(curl.easyStrerror(initialised))));
    return curl;
}

// The library, loaded and initialised once for the whole process.
Result<const CurlLibrary*> curlLibrary() {
    static const Result<CurlLibrary> loaded = loadCurl();
    if (!loaded) return loaded.error();
    return &loaded.value();
}

struct CurlDeleter {
    void (*cleanup)(CURL*) = nullptr;
    void operator()(CURL* handle) const { cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// What the client learns from the server's replies. The client's own lines are only matched by
// their command word: they carry the credentials and are never kept.
struct Conversation {
    const MailLog* log = nullptr;
    bool greeted = false;
    bool readingCapabilities = false;
    QStringList capabilities; // of the last EHLO reply
    bool awaitingAuthReply = false;
    bool announceSending = false; // without authentication, say so when the mail starts
};

int replyCode(const QByteArray& line) {
    if (line.size() < 3) return 0;
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
}

void readServerLine(Conversation& talk, const QByteArray& line) {
    const int code = replyCode(line);
    if (!talk.greeted && code == 220) {
        talk.greeted = true;
        (*talk.log)(QStringLiteral("Connected!"));
    }
    if (talk.readingCapabilities && code == 250) {
        talk.capabilities.append(QString::fromLatin1(line.mid(4)).trimmed());
        if (line.size() < 4 || line.at(3) != '-') talk.readingCapabilities = false;
    }
    if (talk.awaitingAuthReply && code == 235) {
        talk.awaitingAuthReply = false;
        (*talk.log)(QStringLiteral("Authentication completed! Sending the message..."));
    }
}

void readClientLine(Conversation& talk, const QByteArray& line) {
    if (line.startsWith("EHLO")) {
        talk.capabilities.clear();
        talk.readingCapabilities = true;
    } else if (line.startsWith("AUTH")) {
        talk.awaitingAuthReply = true;
    } else if (line.startsWith("MAIL FROM") && talk.announceSending) {
        talk.announceSending = false;
        (*talk.log)(QStringLiteral("Sending the message..."));
    }
}

int onProtocolLine(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto& talk = *static_cast<Conversation*>(user);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
    const QByteArrayList lines = QByteArray(data, qsizetype(size)).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (type == CURLINFO_HEADER_IN)
            readServerLine(talk, line);
        else
            readClientLine(talk, line);
    }
    return 0;
}

struct Upload {
    const QByteArray* bytes;
    qsizetype sent = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto& upload = *static_cast<Upload*>(user);
    const qsizetype left = upload.bytes->size() - upload.sent;
    const qsizetype chunk = std::min<qsizetype>(left, qsizetype(size * count));
    std::copy_n(upload.bytes->constData() + upload.sent, chunk, buffer);
    upload.sent += chunk;
    return size_t(chunk);
}

// The mechanisms named by the capability "AUTH" (or the old form "AUTH=").
QStringList offeredMechanisms(const QStringList& capabilities) {
    for (const QString& capability : capabilities)
        if (capability.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive) &&
            capability.size() > 4 && (capability.at(4) == u' ' || capability.at(4) == u'='))
            return capability.mid(5).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {};
}

// A host name goes into the URL: nothing that could change what the URL says.
bool isPlainHostName(const QString& host) {
    for (const QChar c : host)
        if (c.unicode() <= 0x20 || QStringLiteral("/@?#[]\\%:").contains(c)) return false;
    return !host.isEmpty();
}

// A server on this machine: "localhost" (which libcurl never looks up) or an IPv4 loopback
// address. Host names can't carry an IPv6 address here (no colons).
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    in_addr address{};
    return ::inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1 &&
           (ntohl(address.s_addr) >> 24) == 127;
}

long millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return std::max<long>(1, long(left.count()));
}

// A handle for the server with the common settings: STARTTLS when offered (required when
// `tlsRequired`), certificate checks on (libcurl's default), the remaining time as its limit.
CurlHandle connectionTo(const CurlLibrary& lib, const SmtpJob& job, Conversation& talk,
                        char* errorText, const QByteArray& url, bool tlsRequired) {
    CurlHandle curl(lib.easyInit(), CurlDeleter{lib.easyCleanup});
    if (!curl) return curl;
    CURL* c = curl.get();
    lib.easySetopt(c, CURLOPT_URL, url.constData());
    lib.easySetopt(c, CURLOPT_USE_SSL, long(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    lib.easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(c, CURLOPT_TIMEOUT_MS, millisecondsLeft(job.deadline));
    lib.easySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, millisecondsLeft(job.deadline));
    lib.easySetopt(c, CURLOPT_ERRORBUFFER, errorText);
    lib.easySetopt(c, CURLOPT_VERBOSE, 1L); // only so that the debug function sees the replies
    lib.easySetopt(c, CURLOPT_DEBUGFUNCTION, onProtocolLine);
    lib.easySetopt(c, CURLOPT_DEBUGDATA, &talk);
    return curl;
}

Error curlError(const CurlLibrary& lib, CURLcode code, const char* errorText) {
    if (code == CURLE_USE_SSL_FAILED)
        return Error::vorn(int(code), kNoTlsLoc,
                           QStringLiteral("The server offers no encrypted connection (STARTTLS), "
                                          "and the password is never sent unencrypted"));
    const QString reason =
        *errorText ? QString::fromUtf8(errorText) : QString::fromUtf8(lib.easyStrerror(code));
    return Error::vorn(int(code), kSendFailedLoc, reason);
}

// Asks the server what it offers, without credentials; the capabilities of its last EHLO reply
// (after STARTTLS when there was one).
Result<QStringList> serverCapabilities(const CurlLibrary& lib, const SmtpJob& job,
                                       const QByteArray& url, bool tlsRequired,
                                       const MailLog& log) {
    const MailLog quiet = [](const QString&) {};
    Conversation talk;
    talk.log = &quiet;
    char errorText[CURL_ERROR_SIZE] = {};
    CurlHandle curl = connectionTo(lib, job, talk, errorText, url, tlsRequired);
    if (!curl) return Error::vorn(CURLE_FAILED_INIT, kSendFailedLoc, QStringLiteral("no client"));
    lib.easySetopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
    const CURLcode result = lib.easyPerform(curl.get());
    if (result != CURLE_OK) return curlError(lib, result, errorText);
    if (talk.greeted) log(QStringLiteral("Connected!"));
    return talk.capabilities;
}

} // namespace

void setPasswordInClearToLoopbackAllowed(bool allowed) {
    gPasswordInClearToLoopback.store(allowed);
}

const QStringList& preferredAuthMechanisms() {
    static const QStringList order = {QStringLiteral("CRAM-MD5"), QStringLiteral("DIGEST-MD5"),
                                      QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
    return order;
}

std::optional<QString> chooseAuthMechanism(const QStringList& offered) {
    for (const QString& mechanism : preferredAuthMechanisms())
        if (offered.contains(mechanism, Qt::CaseInsensitive)) return mechanism;
    return std::nullopt;
}

Status sendBySmtp(const SmtpJob& job, const MailLog& log) {
    Result<const CurlLibrary*> loaded = curlLibrary();
    if (!loaded) return loaded.error();
    const CurlLibrary& lib = **loaded;
    if (!isPlainHostName(job.host))
        return Error::vorn(CURLE_URL_MALFORMAT, kBadHostLoc,
                           QStringLiteral("Not a host name: %1").arg(job.host));
    const QByteArray url = "smtp://" + job.host.toUtf8() + ":" + QByteArray::number(job.port);
    // Anyone on the way could read a password sent in clear: it goes encrypted or not at all.
    const bool tlsRequired = job.authenticate && !job.password.isEmpty() &&
                             !(gPasswordInClearToLoopback.load() && isLoopbackHost(job.host));

    QByteArray loginOptions;
    if (job.authenticate) {
        // libcurl picks mechanisms in an order of its own: read the offer and force ours.
        const Result<QStringList> capabilities =
            serverCapabilities(lib, job, url, tlsRequired, log);
        if (!capabilities) return capabilities.error();
        const QStringList offered = offeredMechanisms(capabilities.value());
        log(QStringLiteral("Available authentication mechanisms: (%1)")
                .arg(offered.join(QStringLiteral(", "))));
        const std::optional<QString> mechanism = chooseAuthMechanism(offered);
        if (!mechanism) {
            log(QStringLiteral("Authentication failed! Closing the connection..."));
            return Error::vorn(CURLE_LOGIN_DENIED, kNoMechanismLoc,
                               QStringLiteral("The server offers none of the mechanisms %1")
                                   .arg(preferredAuthMechanisms().join(QStringLiteral(", "))));
        }
        loginOptions = "AUTH=" + mechanism->toLatin1();
    }

    const MailLog quiet = [](const QString&) {};
    Conversation talk;
    talk.log = job.authenticate ? &quiet : &log;
    char errorText[CURL_ERROR_SIZE] = {};
    CurlHandle curl = connectionTo(lib, job, talk, errorText, url, tlsRequired);
    if (!curl) return Error::vorn(CURLE_FAILED_INIT, kSendFailedLoc, QStringLiteral("no client"));
    CURL* c = curl.get();
    if (job.authenticate) {
        talk.log = &log;
        talk.greeted = true; // "Connected!" was said by the first connection
        lib.easySetopt(c, CURLOPT_LOGIN_OPTIONS, loginOptions.constData());
        lib.easySetopt(c, CURLOPT_USERNAME, job.username.constData());
        lib.easySetopt(c, CURLOPT_PASSWORD, job.password.constData());
    }
    lib.easySetopt(c, CURLOPT_MAIL_FROM, ("<" + job.envelopeFrom + ">").constData());
    curl_slist* recipients = lib.slistAppend(nullptr, ("<" + job.envelopeTo + ">").constData());
    lib.easySetopt(c, CURLOPT_MAIL_RCPT, recipients);
    Upload upload{&job.message};
    lib.easySetopt(c, CURLOPT_UPLOAD, 1L);
    lib.easySetopt(c, CURLOPT_READFUNCTION, readMessage);
    lib.easySetopt(c, CURLOPT_READDATA, &upload);
    lib.easySetopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(job.message.size()));
    talk.announceSending = !job.authenticate;

    const CURLcode result = lib.easyPerform(c);
    lib.slistFreeAll(recipients);
    curl.reset();
    if (result == CURLE_LOGIN_DENIED)
        log(QStringLiteral("Authentication failed! Closing the connection..."));
    else if (result == CURLE_OK)
        log(QStringLiteral("Sent!\nClosing the connection."));
    log(QStringLiteral("Connection closed."));
    if (result != CURLE_OK) return curlError(lib, result, errorText);
    return {};
}

} // namespace vorn::engine
