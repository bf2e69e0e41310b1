#pragma once
// The per-window link to a LOGO! 8 over Modbus TCP: connects to an address, reads the whole
// process image again 200 ms after each read, writes single operands, and can start a simulated
// device that runs the window's plan on this computer. Main thread only; the blocking network
// calls run on threads of their own and their results come back as queued calls, so a late
// answer of an old connection is dropped and the window never waits on the network.

#include <cstdint>
#include <memory>
#include <string>

#include <QObject>
#include <QSettings>

#include "modbus/logo_abbild.hpp"
#include "modbus/logo_defaults.hpp"
#include "modbus/logo_operand.hpp"
#include "modbus/virtuelle_logo.hpp"
#include "model/document.hpp"

namespace gatterbau {

class OnlineModel final : public QObject {
    Q_OBJECT

public:
    // The connection state; `text` only for `fehler`: the error's description.
    struct Zustand {
        enum class Fall : std::uint8_t { aus, verbinde, online, fehler };
        Fall fall = Fall::aus;
        std::string text;

        static Zustand aus() { return {}; }
        static Zustand verbinde() { return {Fall::verbinde, {}}; }
        static Zustand online() { return {Fall::online, {}}; }
        static Zustand fehler(std::string text) { return {Fall::fehler, std::move(text)}; }
        bool operator==(const Zustand&) const = default;
    };

    // The host stored under "logoHost", else the device's factory address; port 502.
    explicit OnlineModel(QObject* parent = nullptr);
    // Stops nothing by itself (the window calls trennen first) and never waits on the network.
    ~OnlineModel() override;

    const std::string& host() const { return host_; }
    // Stores the host and writes it under "logoHost", also when it is unchanged.
    void setHost(std::string value);
    std::int64_t port() const { return port_; }
    void setPort(std::int64_t value);
    const Zustand& zustand() const { return zustand_; }
    const LogoAbbild& abbild() const { return abbild_; }
    bool schreiben() const { return schreiben_; }
    void setSchreiben(bool value);
    // The simulated device this model started and that runs, or null.
    VirtuelleLogo* virtuell() const { return virtuell_.get(); }
    // Whether a connection was made and not ended (the client exists).
    bool hatClient() const;

    void verbinden();
    void trennen(bool keepVirtual);
    void virtuellStarten(const Diagram& diagram);
    void schreibe(const LogoOperand& operand, std::int64_t value);

    // One connection or one start of the simulated device, shared with the threads that work
    // for it; once it is cancelled nothing of it reaches the model.
    struct Auftrag;

signals:
    void hostChanged();
    void portChanged();
    void zustandChanged();
    void abbildChanged();
    void schreibenChanged();
    void virtuellChanged();

private:
    // Kept open, so storing the host on every keystroke only marks it; Qt writes the file later
    // from the event loop instead of on each edit.
    QSettings settings_;

    // Cancels the running connection or start and lets go of its client.
    void abbrechen();
    // Makes the current operation, whose results come back to this model.
    std::shared_ptr<Auftrag> neuerAuftrag();
    void setZustand(Zustand value);
    void setAbbild(LogoAbbild value);

    std::string host_;
    std::int64_t port_ = kLogoModbusPort;
    Zustand zustand_;
    LogoAbbild abbild_;
    bool schreiben_ = false;
    std::unique_ptr<VirtuelleLogo> virtuell_;
    // Shared with the connection's threads: the last owner may be one of them.
    std::shared_ptr<ModbusClient> client_;
    std::shared_ptr<Auftrag> auftrag_;
};

}  // namespace gatterbau
