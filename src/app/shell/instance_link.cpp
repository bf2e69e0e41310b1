// The message is a 4-byte big-endian length, then the UTF-8 paths each ended by a NUL (a byte no
// Linux path holds, while newlines are allowed); the server answers one acknowledgement byte
// once it has taken the files, so a start that gets no answer opens them itself.
#include "shell/instance_link.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace gatterbau {

namespace {

constexpr qsizetype kHeaderSize = 4;
constexpr qsizetype kMaxBody = 1 << 20;
constexpr char kAck = '\x06';
constexpr int kConnectMs = 1000;
// Long enough for a running program busy with a large plan, short enough that a hung one does
// not keep the new start waiting for good.
constexpr int kAnswerMs = 5000;

// Only a folder of our own: anyone could have planted a socket in a shared one.
bool ownFolder(const QByteArray& path) {
    struct stat info {};
    return path.startsWith('/') && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

// The other end of a connection runs as our user.
bool peerIsUs(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return descriptor >= 0 &&
           ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

// Nothing when a path is relative, empty or holds a NUL, or when the whole is too large.
std::optional<QByteArray> encode(const QStringList& files) {
    QByteArray body;
    for (const QString& file : files) {
        if (!file.startsWith(QLatin1Char('/')) || file.contains(QChar(u'\0'))) return std::nullopt;
        body += file.toUtf8();
        body += '\0';
        if (body.size() > kMaxBody) return std::nullopt;
    }
    if (body.isEmpty()) return std::nullopt;
    QByteArray message(kHeaderSize, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(body.size()), message.data());
    return message + body;
}

enum class Parse { incomplete, bad, done };

// Reads a whole message from `buffer` into `files`; anything malformed or oversized is bad.
Parse decode(const QByteArray& buffer, QStringList& files) {
    if (buffer.size() < kHeaderSize) return Parse::incomplete;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length == 0 || length > kMaxBody) return Parse::bad;
    const qsizetype total = kHeaderSize + static_cast<qsizetype>(length);
    if (buffer.size() < total) return Parse::incomplete;
    if (buffer.size() > total || buffer.at(total - 1) != '\0') return Parse::bad;
    // A leading byte-order mark stays, so the path is no longer absolute.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(QByteArrayView(buffer).sliced(kHeaderSize, length - 1));
    if (utf8.hasError()) return Parse::bad;
    files = text.split(QChar(u'\0'));
    for (const QString& file : files)
        if (!file.startsWith(QLatin1Char('/'))) return Parse::bad;
    return Parse::done;
}

// Ends a connection we will not serve.
void drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

// True when a program of ours listens at `path`.
bool answers(const QString& path) {
    QLocalSocket probe;
    probe.connectToServer(path);
    return probe.waitForConnected(kConnectMs);
}

}  // namespace

InstanceLink::InstanceLink(QObject* parent) : QObject(parent) {}
InstanceLink::~InstanceLink() = default;

QString InstanceLink::socketPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!ownFolder(runtime)) return {};
    return QFile::decodeName(runtime) + QStringLiteral("/gatterbau-instance");
}

bool InstanceLink::handOff(const QStringList& files) {
    const QString path = socketPath();
    const auto message = encode(files);
    if (path.isEmpty() || !message) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs) || !peerIsUs(socket.socketDescriptor())) return false;
    const QDeadlineTimer deadline(kAnswerMs);
    socket.write(*message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck;
}

bool InstanceLink::listen() {
    const QString path = socketPath();
    if (path.isEmpty() || server_) return false;
    // Qt's listen with access options renames its socket over whatever is at the path, so a
    // running program is asked first; what does not answer is a leftover of one that ended.
    if (answers(path)) return false;
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) return false;
    server_ = server.release();

    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsUs(socket->socketDescriptor())) {
                drop(socket);
                continue;
            }
            // A peer that sends too little or never ends is dropped after a while.
            QTimer::singleShot(kAnswerMs, socket, [socket] { drop(socket); });
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                QStringList files;
                const Parse parse = decode(*buffer, files);
                if (parse == Parse::incomplete) return;
                disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                if (parse == Parse::bad) return drop(socket);
                // Acknowledged before the files open: opening may show a dialog and wait.
                socket->putChar(kAck);
                socket->flush();
                socket->disconnectFromServer();
                emit filesReceived(files);
            });
        }
    });
    return true;
}

}  // namespace gatterbau
