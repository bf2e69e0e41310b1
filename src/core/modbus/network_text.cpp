#include "modbus/network_text.hpp"

#include <asio/error.hpp>
#include <cerrno>

#include "util/number_text.hpp"

namespace gatterbau {

std::string networkReason(int error) {
    switch (error) {
        case ECONNREFUSED: return "Verbindung abgelehnt";
        case EHOSTUNREACH: return "Rechner nicht erreichbar";
        case ENETUNREACH: return "Netzwerk nicht erreichbar";
        case ENETDOWN: return "Netzwerk ausgefallen";
        case ETIMEDOUT: return "Zeitüberschreitung";
        case ECONNRESET: return "Verbindung vom Gegenüber zurückgesetzt";
        case ECONNABORTED: return "Verbindung abgebrochen";
        case EPIPE: return "Verbindung unterbrochen";
        case EBADF:
        case ENOTCONN: return "Verbindung ist nicht offen";
        case EADDRINUSE: return "Adresse wird schon verwendet";
        case EADDRNOTAVAIL: return "Adresse nicht verfügbar";
        case EACCES:
        case EPERM: return "keine Berechtigung";
        case EMFILE:
        case ENFILE: return "zu viele offene Dateien";
        case ENOBUFS:
        case ENOMEM: return "zu wenig Speicher";
        case EAGAIN: return "Ressource vorübergehend nicht verfügbar";
        default: return "Systemfehler " + numberText(std::int64_t{error});
    }
}

std::string networkReason(const asio::error_code& error) {
    if (error == asio::error::eof) return "Verbindung vom Gegenüber beendet";
    if (error == asio::error::operation_aborted) return "Vorgang abgebrochen";
    if (error == asio::error::host_not_found) return "Rechner nicht gefunden";
    if (error.category() == asio::system_category()) return networkReason(error.value());
    return "Fehler " + numberText(std::int64_t{error.value()});
}

bool isUnreachable(const asio::error_code& error) {
    if (error == asio::error::host_not_found) return true;
    if (error.category() != asio::system_category()) return false;
    switch (error.value()) {
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case ETIMEDOUT: return true;
        default: return false;
    }
}

}  // namespace gatterbau
