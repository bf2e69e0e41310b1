#include "shell/instance_link.hpp"

namespace gatterbau {

InstanceLink::InstanceLink(QObject* parent) : QObject(parent) {}
InstanceLink::~InstanceLink() = default;
QString InstanceLink::socketPath() { return {}; }
bool InstanceLink::handOff(const QStringList&) { return false; }
bool InstanceLink::listen() { return false; }

}  // namespace gatterbau
