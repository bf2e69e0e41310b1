#pragma once
// One running desktop program per user: a second start with files hands them to the first
// through a local socket in the user's runtime folder ($XDG_RUNTIME_DIR) and ends.

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace gatterbau {

class InstanceLink final : public QObject {
    Q_OBJECT

public:
    explicit InstanceLink(QObject* parent = nullptr);
    ~InstanceLink() override;

    // Where the running program listens; empty without a runtime folder.
    static QString socketPath();

    // Hands absolute file paths to a running program; false when none answers.
    static bool handOff(const QStringList& files);

    // Starts listening (a socket left by a program that ended is replaced); false when no
    // runtime folder exists or the socket cannot be made.
    bool listen();

signals:
    // Files another start of the program handed over.
    void filesReceived(const QStringList& files);

private:
    QLocalServer* server_ = nullptr;
};

}  // namespace gatterbau
