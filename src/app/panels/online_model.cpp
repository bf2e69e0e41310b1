#include "panels/online_model.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <QSettings>

#include "modbus/logo_defaults.hpp"
#include "modbus/modbus_client.hpp"
#include "modbus/modbus_frame.hpp"
#include "panels/background_work.hpp"

namespace gatterbau {

// The results of one connection or start reach the model until it is cancelled.
struct OnlineModel::Auftrag : BackgroundWork {};

namespace {

constexpr double kConnectTimeout = 3.0;
constexpr auto kPause = std::chrono::milliseconds(200);
constexpr const char* kVirtuellHost = "127.0.0.1";

QString hostKey() { return QStringLiteral("logoHost"); }

// The network threads. The application object's end cancels what runs (which also ends every
// pause between reads), then waits: a thread in a blocking connect or read ends within the
// client's own limits (3 s, 2 s), so none outlives the statics it uses.
BackgroundPool& netzPool() {
    static BackgroundPool netz;
    return netz;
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
    host_ = settings_.value(hostKey(), QString::fromUtf8(kLogoWerksadresse)).toString().toStdString();
}

// Never waits: the threads of a cancelled operation end on their own and reach nothing here.
OnlineModel::~OnlineModel() { abbrechen(); }

void OnlineModel::setHost(std::string value) {
    const bool changed = value != host_;
    host_ = std::move(value);
    settings_.setValue(hostKey(), QString::fromStdString(host_));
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
    cancelAtExit(auftrag);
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
    netzPool().get().start([this, auftrag, client = client_] {
        const auto fehler = fehlerVon([&] {
            client->connect(kConnectTimeout);
            auftrag->post(auftrag, [this] { setZustand(Zustand::online()); });
            while (!auftrag->abgebrochen) {
                auto bild = std::make_shared<LogoAbbild>(LogoAbbild::lesen(*client));
                auftrag->post(auftrag, [this, bild] { setAbbild(std::move(*bild)); });
                if (auftrag->ruhen(kPause)) break;
            }
        });
        if (fehler) auftrag->post(auftrag, [this, text = *fehler] { setZustand(Zustand::fehler(text)); });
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
    netzPool().get().start([this, auftrag, diagram] {
        // Released wherever the last holder lets go when the start is dropped; its end stops it.
        auto geraet = std::make_shared<std::unique_ptr<VirtuelleLogo>>(std::make_unique<VirtuelleLogo>(diagram));
        std::uint16_t port = 0;
        if (fehlerVon([&] { port = (*geraet)->start(kVirtuellPort); })) {
            if (const auto fehler = fehlerVon([&] { port = (*geraet)->start(0); })) {
                auftrag->post(auftrag, [this, text = *fehler] { setZustand(Zustand::fehler(text)); });
                return;
            }
        }
        auftrag->post(auftrag, [this, geraet, port] {
            virtuell_ = std::move(*geraet);
            emit virtuellChanged();
            setHost(kVirtuellHost);
            setPort(port);
            verbinden();
        });
    });
}

void OnlineModel::schreibe(const LogoOperand& operand, std::int64_t value) {
    // A client exists only beside the connection's operation.
    if (!client_) return;
    netzPool().get().start([this, auftrag = auftrag_, client = client_, operand, value] {
        if (const auto fehler = fehlerVon([&] { client->write(operand, value); }))
            auftrag->post(auftrag, [this, text = *fehler] { setZustand(Zustand::fehler(text)); });
    });
}

}  // namespace gatterbau
