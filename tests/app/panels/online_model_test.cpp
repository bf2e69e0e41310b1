#include "panels/online_model.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <string>

#include "modbus/logo_defaults.hpp"
#include "panels/background_work.hpp"
#include "support/diagram_builder.hpp"
#include "support/scripted_peer.hpp"

namespace gatterbau {
namespace {

using Fall = OnlineModel::Zustand::Fall;
using testing::DiagramBuilder;

constexpr int kWait = 5000;  // past the client's 3 s connect and 2 s read limits

// A socket on 127.0.0.1 that listens and never answers; the kernel completes connects to it.
struct StummerHoerer {
    int fd = -1;
    std::uint16_t port = 0;

    // On `wunsch`, or any free port for 0; fd stays -1 when that port is taken.
    explicit StummerHoerer(std::uint16_t wunsch = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = testing::loopbackAddress(wunsch);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        port = ntohs(address.sin_port);
    }
    ~StummerHoerer() {
        if (fd >= 0) ::close(fd);
    }
};

class OnlineModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test program keeps its settings in a folder of its own; each test starts without.
        QSettings().remove(QStringLiteral("logoHost"));
    }

    static std::string gespeicherterHost() {
        return QSettings().value(QStringLiteral("logoHost")).toString().toStdString();
    }

    // Starts the simulated device of `diagram` and waits until the model polls it.
    static void online(OnlineModel& model, const Diagram& diagram) {
        model.virtuellStarten(diagram);
        QTRY_VERIFY_WITH_TIMEOUT(model.zustand().fall == Fall::online, kWait);
        ASSERT_NE(model.virtuell(), nullptr);
    }

};

TEST_F(OnlineModelTest, HostComesFromSettingsAndIsStoredOnEveryAssignment) {
    {
        const OnlineModel model;
        EXPECT_EQ(model.host(), kLogoWerksadresse);
        EXPECT_EQ(model.port(), 502);
        EXPECT_EQ(model.zustand(), OnlineModel::Zustand::aus());
    }
    OnlineModel model;
    QSignalSpy changed(&model, &OnlineModel::hostChanged);
    model.setHost("10.0.0.7");
    EXPECT_EQ(gespeicherterHost(), "10.0.0.7");
    // Also an unchanged value is written again, without a notification.
    QSettings().setValue(QStringLiteral("logoHost"), QStringLiteral("anders"));
    model.setHost("10.0.0.7");
    EXPECT_EQ(gespeicherterHost(), "10.0.0.7");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(OnlineModel().host(), "10.0.0.7");

    online(model, testing::inputToOutput());
    EXPECT_EQ(model.host(), "127.0.0.1");
    EXPECT_EQ(gespeicherterHost(), "127.0.0.1");
    model.trennen(false);
}

// Connect, follow the device, lose it, connect again, disconnect: the state and the image.
TEST_F(OnlineModelTest, StatesAndImageOverAConnectionsLife) {
    OnlineModel model;
    QSignalSpy zustaende(&model, &OnlineModel::zustandChanged);
    online(model, testing::inputToOutput());
    EXPECT_TRUE(model.hatClient());
    EXPECT_EQ(model.port(), model.virtuell()->port());

    model.virtuell()->setInput(LogoOperand::i(1), 1);
    QTRY_VERIFY_WITH_TIMEOUT(model.abbild().i[0] && model.abbild().q[0], kWait);

    // The device goes away: the client's text, the last image kept.
    model.virtuell()->stop();
    QTRY_COMPARE_WITH_TIMEOUT(model.zustand().fall, Fall::fehler, kWait);
    EXPECT_FALSE(model.zustand().text.empty());
    EXPECT_TRUE(model.abbild().q[0]);

    // Connecting again passes through aus to verbinde and reaches the restarted device. It comes
    // back on any free port: tests running beside this one may have taken its old one meanwhile.
    model.setPort(model.virtuell()->start(0));
    zustaende.clear();
    model.verbinden();
    EXPECT_EQ(model.zustand(), OnlineModel::Zustand::verbinde());
    EXPECT_EQ(zustaende.count(), 2);
    EXPECT_TRUE(model.abbild().q[0]) << "the image stays until the first read of the new connection";
    QTRY_COMPARE_WITH_TIMEOUT(model.zustand().fall, Fall::online, kWait);

    model.trennen(true);
    EXPECT_EQ(model.zustand(), OnlineModel::Zustand::aus());
    EXPECT_FALSE(model.hatClient());
    ASSERT_NE(model.virtuell(), nullptr);
    model.trennen(false);
    EXPECT_EQ(model.virtuell(), nullptr);
    EXPECT_TRUE(model.abbild().i[0] && model.abbild().q[0]);

    // Nothing of the cancelled poll arrives later.
    QSignalSpy spaet(&model, &OnlineModel::zustandChanged);
    QTest::qWait(400);
    EXPECT_EQ(spaet.count(), 0);
    EXPECT_EQ(model.zustand(), OnlineModel::Zustand::aus());
}

// A start or a connect cut short by a disconnect, or a start by the window's end, leaves no
// device behind and no late state.
TEST_F(OnlineModelTest, CancelledStartOrConnectIsDropped) {
    const StummerHoerer hoerer;  // completes connects at once, so the late answer is on its way
    ASSERT_GE(hoerer.fd, 0);
    struct Beispiel {
        const char* name;
        void (*beginnen)(OnlineModel&, std::uint16_t port);
    };
    const Beispiel faelle[] = {
        {"start", [](OnlineModel& model, std::uint16_t) { model.virtuellStarten(testing::inputToOutput()); }},
        {"connect",
         [](OnlineModel& model, std::uint16_t port) {
             model.setHost("127.0.0.1");
             model.setPort(port);
             model.verbinden();
         }},
    };
    for (const auto& fall : faelle) {
        OnlineModel model;
        fall.beginnen(model, hoerer.port);
        model.trennen(false);
        QSignalSpy geraete(&model, &OnlineModel::virtuellChanged);
        QSignalSpy zustaende(&model, &OnlineModel::zustandChanged);
        std::make_unique<OnlineModel>()->virtuellStarten(testing::inputToOutput());
        QTest::qWait(400);  // a start or a loopback connect takes milliseconds
        EXPECT_EQ(geraete.count(), 0) << fall.name;
        EXPECT_EQ(zustaende.count(), 0) << fall.name;
        EXPECT_EQ(model.virtuell(), nullptr) << fall.name;
        EXPECT_EQ(model.zustand(), OnlineModel::Zustand::aus()) << fall.name;
        EXPECT_FALSE(model.hatClient()) << fall.name;
    }
}

// The application's end cancels a poll that would otherwise go on for ever, so its wait for the
// network threads ends (here: the same cancel, then the same wait).
TEST_F(OnlineModelTest, ApplicationEndStopsThePoll) {
    OnlineModel model;
    online(model, testing::inputToOutput());
    background_work_detail::alleAbbrechen();
    for (QThreadPool* pool : QCoreApplication::instance()->findChildren<QThreadPool*>())
        EXPECT_TRUE(pool->waitForDone(3000)) << "a worker outlives the application's end";
    model.virtuell()->setInput(LogoOperand::i(1), 1);
    QTest::qWait(400);
    EXPECT_FALSE(model.abbild().i[0]) << "a cancelled poll still reports";
    model.trennen(false);
}

TEST_F(OnlineModelTest, BusyPortGivesTheDeviceAnotherOne) {
    const StummerHoerer belegt(5020);  // taken by us, or by someone else already
    OnlineModel model;
    online(model, testing::inputToOutput());
    EXPECT_NE(model.port(), 5020);
    EXPECT_EQ(model.port(), model.virtuell()->port());
    model.trennen(false);
}

// The client gets the port clamped into 0 ... 65535, not cut to 16 bits; the field keeps it.
TEST_F(OnlineModelTest, PortIsClampedForTheClientOnly) {
    struct Beispiel {
        std::int64_t port;
        std::uint16_t hoerer;  // where a listener waits
        Fall erwartet;
    };
    const Beispiel faelle[] = {
        {70000, 65535, Fall::online},  // cut to 16 bits it would be 4464
        {-5, 65531, Fall::fehler},     // cut to 16 bits it would be 65531; 0 is refused
    };
    for (const auto& fall : faelle) {
        const StummerHoerer hoerer(fall.hoerer);
        if (hoerer.fd < 0) GTEST_SKIP() << "port taken";
        OnlineModel model;
        model.setHost("127.0.0.1");
        model.setPort(fall.port);
        model.verbinden();
        QTRY_VERIFY_WITH_TIMEOUT(model.zustand().fall == Fall::online || model.zustand().fall == Fall::fehler,
                                 kWait);
        EXPECT_EQ(model.zustand().fall, fall.erwartet) << fall.port << ": " << model.zustand().text;
        EXPECT_EQ(model.port(), fall.port);
        model.trennen(false);
    }
}

TEST_F(OnlineModelTest, RefusedWriteSetsFehlerWhileThePollGoesOn) {
    OnlineModel model;
    online(model, testing::inputToOutput());
    model.schreibe(LogoOperand::i(1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(model.zustand(), OnlineModel::Zustand::fehler("I1 ist nur lesbar"), kWait);
    model.virtuell()->setInput(LogoOperand::i(1), 1);
    QTRY_VERIFY_WITH_TIMEOUT(model.abbild().q[0], kWait);

    // A write that works changes the device; the poll shows it.
    model.schreibe(LogoOperand::m(3), 1);
    QTRY_VERIFY_WITH_TIMEOUT(model.abbild().m[2], kWait);
    model.trennen(false);
}

TEST_F(OnlineModelTest, UnchangedImageIsNotAnnounced) {
    OnlineModel model;
    online(model, testing::inputToOutput());
    model.virtuell()->setInput(LogoOperand::i(1), 1);
    QTRY_VERIFY_WITH_TIMEOUT(model.abbild().q[0], kWait);
    QSignalSpy spy(&model, &OnlineModel::abbildChanged);
    QTest::qWait(1000);  // four polls or more of the same image
    EXPECT_EQ(spy.count(), 0);
    model.trennen(false);
}

// The window closes while the worker hangs in a read of a peer that never answers: the model
// goes at once, and the worker's late timeout reaches nothing.
TEST_F(OnlineModelTest, ModelDeletedWhileItsWorkerWaitsOnTheNetwork) {
    const StummerHoerer hoerer;
    ASSERT_GE(hoerer.fd, 0);
    auto model = std::make_unique<OnlineModel>();
    model->setHost("127.0.0.1");
    model->setPort(hoerer.port);
    model->verbinden();
    QTRY_COMPARE_WITH_TIMEOUT(model->zustand().fall, Fall::online, kWait);
    const int verbindung = ::accept(hoerer.fd, nullptr, nullptr);
    ASSERT_GE(verbindung, 0);

    QElapsedTimer uhr;
    uhr.start();
    model.reset();
    EXPECT_LT(uhr.elapsed(), 1000) << "the window waited for the network";

    // The worker's read times out and its client closes; the posted events meet no model.
    const auto zu = [verbindung] {
        pollfd p{verbindung, POLLIN, 0};
        char puffer[256];
        return ::poll(&p, 1, 0) > 0 && ::recv(verbindung, puffer, sizeof puffer, 0) <= 0;
    };
    EXPECT_TRUE(QTest::qWaitFor(zu, kWait));
    QCoreApplication::processEvents();
    ::close(verbindung);
}

}  // namespace
}  // namespace gatterbau
