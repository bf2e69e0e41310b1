#include "panels/online_model.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>

#include "modbus/logo_defaults.hpp"
#include "modbus/modbus_client.hpp"
#include "modbus/modbus_frame.hpp"

namespace gatterbau {

namespace {

constexpr double kConnectTimeout = 3.0;
constexpr auto kPause = std::chrono::milliseconds(200);
constexpr std::uint16_t kVirtuellPort = 5020;
constexpr const char* kVirtuellHost = "127.0.0.1";

QString hostKey() { return QStringLiteral("logoHost"); }

}  // namespace

// `receiver` is only posted to under the lock and cleared under it when the operation is
// cancelled, so nothing is queued for a model that replaced or dropped it.
struct OnlineModel::Auftrag {
    std::mutex lock;
    std::condition_variable wecker;
    QObject* receiver = nullptr;
    bool abgebrochen = false;

    void abbrechen() {
        {
            const std::lock_guard guard(lock);
            abgebrochen = true;
            receiver = nullptr;
        }
        wecker.notify_all();
    }

    bool laeuft() {
        const std::lock_guard guard(lock);
        return !abgebrochen;
    }

    // The pause between reads; a cancel ends it at once. True when cancelled.
    bool ruhen(std::chrono::milliseconds dauer) {
        std::unique_lock guard(lock);
        return wecker.wait_for(guard, dauer, [this] { return abgebrochen; });
    }

    // Queues `call` on the model; the call checks again on arrival, as it may have waited
    // behind a cancel.
    template <class Call>
    void melden(const std::shared_ptr<Auftrag>& self, Call call) {
        const std::lock_guard guard(lock);
        if (receiver == nullptr) return;
        QMetaObject::invokeMethod(
            receiver,
            [self, call = std::move(call)]() mutable {
                if (self->laeuft()) call();
            },
            Qt::QueuedConnection);
    }
};

namespace {

using Auftrag = OnlineModel::Auftrag;

// The operations running under the present application object. Its end cancels them (which also
// ends every pause), then waits for their threads: a thread in a blocking connect or read ends
// within the client's own limits (3 s, 2 s), so no thread outlives the statics it uses.
std::mutex laufendeLock;
std::vector<std::weak_ptr<Auftrag>> laufende;
bool angemeldet = false;

void alleAbbrechen() {
    std::vector<std::weak_ptr<Auftrag>> auftraege;
    {
        const std::lock_guard guard(laufendeLock);
        auftraege.swap(laufende);
        angemeldet = false;
    }
    for (const auto& auftrag : auftraege)
        if (const auto shared = auftrag.lock()) shared->abbrechen();
}

void merken(const std::shared_ptr<Auftrag>& auftrag) {
    const std::lock_guard guard(laufendeLock);
    std::erase_if(laufende, [](const auto& known) { return known.expired(); });
    laufende.push_back(auftrag);
    if (!angemeldet) {
        qAddPostRoutine(alleAbbrechen);
        angemeldet = true;
    }
}

// The network threads: a pool of their own, a child of the application object, whose end waits
// for it. Not Qt's global pool, which painting uses and waits for. Main thread only.
QThreadPool& netzPool() {
    static QPointer<QThreadPool> eigener;
    if (eigener == nullptr) {
        if (QCoreApplication::instance() == nullptr) return *QThreadPool::globalInstance();
        eigener = new QThreadPool(QCoreApplication::instance());
        // A blocked connect holds its thread for seconds; others must not queue behind it.
        eigener->setMaxThreadCount(std::numeric_limits<int>::max());
    }
    return *eigener;
}

// The description of whatever the network layer threw.
template <class Work>
std::optional<std::string> fehlerVon(Work work) {
    try {
        work();
        return std::nullopt;
    } catch (const ModbusError& error) {
        return error.description;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

}  // namespace

OnlineModel::OnlineModel(QObject* parent) : QObject(parent) {
    const QSettings settings;
    host_ = settings.value(hostKey(), QString::fromUtf8(kLogoWerksadresse)).toString().toStdString();
}

// Never waits: the threads of a cancelled operation end on their own and reach nothing here.
OnlineModel::~OnlineModel() {
    if (auftrag_) auftrag_->abbrechen();
}

void OnlineModel::setHost(std::string value) {
    const bool changed = value != host_;
    host_ = std::move(value);
    QSettings().setValue(hostKey(), QString::fromStdString(host_));
    if (changed) emit hostChanged();
}

void OnlineModel::setPort(std::int64_t value) {
    if (value == port_) return;
    port_ = value;
    emit portChanged();
}

void OnlineModel::setSchreiben(bool value) {
    if (value == schreiben_) return;
    schreiben_ = value;
    emit schreibenChanged();
}

void OnlineModel::setZustand(Zustand value) {
    if (value == zustand_) return;
    zustand_ = std::move(value);
    emit zustandChanged();
}

void OnlineModel::setAbbild(LogoAbbild value) {
    if (value == abbild_) return;
    abbild_ = std::move(value);
    emit abbildChanged();
}

bool OnlineModel::hatClient() const { return client_ != nullptr; }

void OnlineModel::abbrechen() {
    if (auftrag_) auftrag_->abbrechen();
    auftrag_.reset();
    client_.reset();
}

std::shared_ptr<OnlineModel::Auftrag> OnlineModel::neuerAuftrag() {
    auto auftrag = std::make_shared<Auftrag>();
    auftrag->receiver = this;
    merken(auftrag);
    auftrag_ = auftrag;
    return auftrag;
}

void OnlineModel::verbinden() {
    abbrechen();
    setZustand(Zustand::aus());
    setZustand(Zustand::verbinde());
    const auto port = static_cast<std::uint16_t>(std::clamp<std::int64_t>(port_, 0, 65535));
    client_ = std::make_shared<ModbusClient>(host_, port, std::uint8_t{1});
    const auto auftrag = neuerAuftrag();
    netzPool().start([this, auftrag, client = client_] {
        const auto fehler = fehlerVon([&] {
            client->connect(kConnectTimeout);
            auftrag->melden(auftrag, [this] { setZustand(Zustand::online()); });
            while (auftrag->laeuft()) {
                auto bild = std::make_shared<LogoAbbild>(LogoAbbild::lesen(*client));
                auftrag->melden(auftrag, [this, bild] { setAbbild(std::move(*bild)); });
                if (auftrag->ruhen(kPause)) break;
            }
        });
        if (fehler) auftrag->melden(auftrag, [this, text = *fehler] { setZustand(Zustand::fehler(text)); });
        client->close();
    });
}

void OnlineModel::trennen(bool keepVirtual) {
    abbrechen();
    if (!keepVirtual) {
        if (virtuell_) virtuell_->stop();
        virtuell_.reset();
        emit virtuellChanged();
    }
    setZustand(Zustand::aus());
}

void OnlineModel::virtuellStarten(const Diagram& diagram) {
    trennen(false);
    const auto auftrag = neuerAuftrag();
    netzPool().start([this, auftrag, diagram] {
        // Released wherever the last holder lets go when the start is dropped; its end stops it.
        auto geraet = std::make_shared<std::unique_ptr<VirtuelleLogo>>(std::make_unique<VirtuelleLogo>(diagram));
        std::uint16_t port = 0;
        if (fehlerVon([&] { port = (*geraet)->start(kVirtuellPort); })) {
            if (const auto fehler = fehlerVon([&] { port = (*geraet)->start(0); })) {
                auftrag->melden(auftrag, [this, text = *fehler] { setZustand(Zustand::fehler(text)); });
                return;
            }
        }
        auftrag->melden(auftrag, [this, geraet, port] {
            virtuell_ = std::move(*geraet);
            emit virtuellChanged();
            setHost(kVirtuellHost);
            setPort(port);
            verbinden();
        });
    });
}

void OnlineModel::schreibe(const LogoOperand& operand, std::int64_t value) {
    if (!client_ || !auftrag_) return;
    netzPool().start([this, auftrag = auftrag_, client = client_, operand, value] {
        if (const auto fehler = fehlerVon([&] { client->write(operand, value); }))
            auftrag->melden(auftrag, [this, text = *fehler] { setZustand(Zustand::fehler(text)); });
    });
}

}  // namespace gatterbau
