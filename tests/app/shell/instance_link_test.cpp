// The hand-off between two starts of the program, both in this process with a runtime folder of
// the test's own; the sending side runs in a thread while the main thread serves.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "support/qstring_print.hpp"
#include "shell/instance_link.hpp"

namespace gatterbau {
namespace {

// XDG_RUNTIME_DIR points at a fresh private folder for each test and is put back afterwards.
class InstanceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        hadSaved_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        setRuntime(runtime_.path().toUtf8());
    }
    void TearDown() override {
        if (hadSaved_) qputenv("XDG_RUNTIME_DIR", saved_);
        else qunsetenv("XDG_RUNTIME_DIR");
    }
    static void setRuntime(const std::optional<QByteArray>& folder) {
        if (folder) qputenv("XDG_RUNTIME_DIR", *folder);
        else qunsetenv("XDG_RUNTIME_DIR");
    }

    QTemporaryDir runtime_;

private:
    QByteArray saved_;
    bool hadSaved_ = false;
};

// Runs `client` in a thread while this thread serves events until it is done.
void serveWhile(const std::function<void()>& client) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
        client();
        done = true;
    });
    while (!done) QTest::qWait(5);
    thread.join();
}

struct Handed {
    bool taken = false;
    QStringList received;  // empty when nothing arrived
};

Handed handOffTo(InstanceLink& link, const QStringList& files) {
    QSignalSpy spy(&link, &InstanceLink::filesReceived);
    Handed handed;
    serveWhile([&] { handed.taken = InstanceLink::handOff(files); });
    if (!spy.isEmpty()) handed.received = spy.first().first().toStringList();
    EXPECT_LE(spy.size(), 1);
    return handed;
}

// Sends raw bytes as another program might; the server's answer byte, if any.
std::optional<char> sendRaw(const QByteArray& bytes) {
    std::optional<char> answer;
    serveWhile([&] {
        QLocalSocket socket;
        socket.connectToServer(InstanceLink::socketPath());
        if (!socket.waitForConnected(1000)) return;
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
        char byte = 0;
        if (socket.waitForReadyRead(3000) && socket.getChar(&byte)) answer = byte;
    });
    return answer;
}

QByteArray framed(const QByteArray& body) {
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(body.size()), message.data());
    return message + body;
}

TEST_F(InstanceLinkTest, HandsAbsolutePathsToTheListeningProgramOnly) {
    auto first = std::make_unique<InstanceLink>();
    ASSERT_TRUE(first->listen());
    EXPECT_TRUE(first->socketPath().startsWith(runtime_.path() + QLatin1Char('/')));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(InstanceLink::socketPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "others may connect";

    // A second start finds the first one and does not take its socket.
    InstanceLink second;
    EXPECT_FALSE(second.listen());

    const QStringList files{QStringLiteral("/home/anna/Plan mit Leerzeichen.gatterbau"),
                            QStringLiteral("/home/anna/Größe Ü/Treppe.gatterbau"),
                            QStringLiteral("/home/anna/zwei\nZeilen.json")};
    const Handed handed = handOffTo(*first, files);
    EXPECT_TRUE(handed.taken);
    EXPECT_EQ(handed.received, files);

    // A relative path is never sent: the receiver could not know where it is meant.
    EXPECT_FALSE(handOffTo(*first, {QStringLiteral("plan.gatterbau")}).taken);

    // The program that ended leaves no socket behind that a later start would wait on.
    first.reset();
    EXPECT_FALSE(QFile::exists(InstanceLink::socketPath()));
    EXPECT_FALSE(InstanceLink::handOff(files));
}

// Only a complete, well-formed message is taken and acknowledged.
TEST_F(InstanceLinkTest, TakesOnlyWellFormedMessages) {
    InstanceLink link;
    ASSERT_TRUE(link.listen());
    struct Case {
        const char* what;
        QByteArray bytes;
        bool taken;
    };
    const Case cases[] = {
        {"two paths", framed(QByteArray("/a\0/b c\0", 8)), true},
        {"no paths", framed({}), false},
        {"length beyond the limit", framed({}).replace(0, 4, QByteArray("\x00\x20\x00\x00", 4)), false},
        {"last path without end", framed(QByteArray("/a\0/b", 5)), false},
        {"empty path between two", framed(QByteArray("/a\0\0", 4)), false},
        {"relative path", framed(QByteArray("a\0", 2)), false},
        {"byte-order mark first", framed(QByteArray("\xEF\xBB\xBF/a\0", 6)), false},
        {"not UTF-8", framed(QByteArray("/a\xFF\0", 4)), false},
        {"cut UTF-8", framed(QByteArray("/a\xC3\0", 4)), false},
        {"more than announced", framed(QByteArray("/a\0", 3)) + "/b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy spy(&link, &InstanceLink::filesReceived);
        const std::optional<char> answer = sendRaw(c.bytes);
        EXPECT_EQ(answer.has_value(), c.taken);
        EXPECT_EQ(spy.size(), c.taken ? 1 : 0);
    }
}

// A file or a socket left at the path by a program that crashed is replaced.
TEST_F(InstanceLinkTest, ListenReplacesALeftoverAtTheSocketPath) {
    const QByteArray path = QFile::encodeName(InstanceLink::socketPath());
    const std::function<void()> leftovers[] = {
        [&] {
            QFile file(QFile::decodeName(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kein Socket");
        },
        [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(fd, 1), 0);
            ::close(fd);
        },
    };
    for (const auto& leave : leftovers) {
        leave();
        ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));
        EXPECT_FALSE(InstanceLink::handOff({QStringLiteral("/a.gatterbau")}));
        InstanceLink link;
        ASSERT_TRUE(link.listen());
        EXPECT_EQ(handOffTo(link, {QStringLiteral("/a.gatterbau")}).received, QStringList{QStringLiteral("/a.gatterbau")});
    }
}

// No runtime folder of our own, no link: a shared folder could hold anyone's socket.
TEST_F(InstanceLinkTest, WithoutAnOwnRuntimeFolderThereIsNoLink) {
    QTemporaryDir foreign;
    const bool chowned = ::chown(QFile::encodeName(foreign.path()).constData(), 65534, 65534) == 0;
    const QByteArray notOurs = chowned ? QFile::encodeName(foreign.path()) : QByteArray("/");
    const QByteArray aFile = QFile::encodeName(runtime_.filePath(QStringLiteral("datei")));
    QFile(QFile::decodeName(aFile)).open(QIODevice::WriteOnly);
    std::vector<std::optional<QByteArray>> folders{std::nullopt, QByteArray(), QByteArray("relativ"), aFile,
                                                   aFile + "/fehlt"};
    if (::geteuid() != 0 || chowned) folders.push_back(notOurs);
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.value_or("(unset)").toStdString());
        setRuntime(folder);
        EXPECT_TRUE(InstanceLink::socketPath().isEmpty());
        InstanceLink link;
        EXPECT_FALSE(link.listen());
        EXPECT_FALSE(InstanceLink::handOff({QStringLiteral("/a.gatterbau")}));
    }
}

}  // namespace
}  // namespace gatterbau
