#include "panels/online_model.hpp"

#include <QSettings>

#include "modbus/logo_defaults.hpp"

namespace gatterbau {

OnlineModel::OnlineModel(QObject* parent) : QObject(parent) {
    const QSettings settings;
    host_ = settings.value(QStringLiteral("logoHost"), QString::fromUtf8(kLogoWerksadresse)).toString().toStdString();
}

OnlineModel::~OnlineModel() = default;

void OnlineModel::setHost(std::string value) {
    const bool changed = value != host_;
    host_ = std::move(value);
    QSettings().setValue(QStringLiteral("logoHost"), QString::fromStdString(host_));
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

bool OnlineModel::hatClient() const { return false; }

void OnlineModel::verbinden() {}

void OnlineModel::trennen(bool) {}

void OnlineModel::virtuellStarten(const Diagram&) {}

void OnlineModel::schreibe(const LogoOperand&, std::int64_t) {}

}  // namespace gatterbau
