/*
 * Runs the program's modal questions with Qt and turns the user's answer into a plain value: a
 * path, a bool or an enum. The message boxes are built by one helper, run with exec, and then read
 * through clickedButton, where an answer that matches no other choice counts as cancel. File names
 * from Qt's dialogs pass through localPath before they leave. saveBytes sits above the interface:
 * it asks the given Dialogs object for a path, writes the bytes and reports a failure through that
 * same object.
 */
#include "widgets/dialogs.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

#include "util/file_io.hpp"

namespace gatterbau {

namespace {

// "PDF-Dokument (*.pdf)" gives "pdf", so that a typed "plan" is saved as "plan.pdf".
QString firstExtension(const QString& filter) {
    // Captures what follows the first "*." up to a space, a semicolon or the closing bracket, so
    // "(*.png *.jpg)" gives "png". Being static, the expression is built once.
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([^\s;)]+))"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A window-modal message box whose texts are never read as rich text: names and reasons come
// from files and documents. The box deletes itself with its parent only, so it is owned here.
std::unique_ptr<QMessageBox> messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& message,
                                        const QString& informative) {
    auto box = std::make_unique<QMessageBox>(icon, QString(), message, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    // Set before the loop below, because the label for the informative text has to exist when
    // findChildren looks for it.
    box->setInformativeText(informative);
    // The informative label does not follow setTextFormat.
    for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    return box;
}

}  // namespace

std::filesystem::path localPath(const QString& file) { return std::filesystem::path(QFile::encodeName(file).toStdString()); }

// False means either cancelled or failed; the failure has been shown by then, so a caller need not
// report it again.
bool saveBytes(Dialogs& dialogs, QWidget* parent, const QString& title, const QString& suggested,
               const QString& filter, std::string_view bytes) {
    const auto path = dialogs.saveFile(parent, title, suggested, filter);
    if (!path) return false;
    // Only a FileError becomes a message; any other exception passes on to the caller.
    try {
        writeFileAtomically(*path, bytes, {.whenReplaceRefused = WhenReplaceRefused::writeInPlace});
    } catch (const FileError& error) {
        dialogs.error(parent, QStringLiteral("Die Datei konnte nicht gesichert werden."),
                      QString::fromStdString(error.description));
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> QtDialogs::saveFile(QWidget* parent, const QString& title,
                                                         const QString& suggested, const QString& filter) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // Qt adds the default suffix to a name typed without one, and an empty suffix adds nothing.
    dialog.setDefaultSuffix(firstExtension(filter));
    dialog.selectFile(suggested);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return localPath(files.front());
}

// Cancelling gives an empty list from Qt and so an empty vector, with no separate result for it.
std::vector<std::filesystem::path> QtDialogs::openFiles(QWidget* parent) {
    const QStringList files = QFileDialog::getOpenFileNames(parent, QStringLiteral("Öffnen"), QString(),
                                                            QStringLiteral("Gatterbau-Pläne (*.gatterbau *.json)"));
    std::vector<std::filesystem::path> paths;
    paths.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files) paths.push_back(localPath(file));
    return paths;
}

void QtDialogs::error(QWidget* parent, const QString& message, const QString& reason) {
    const auto box = messageBox(parent, QMessageBox::Warning, message, reason);
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
}

// Enter answers with accept, Escape with cancel. Just the accept button gives true, so closing the
// box by other means counts as a refusal.
bool QtDialogs::confirm(QWidget* parent, const QString& message, const QString& informative, const QString& accept,
                        const QString& cancel) {
    const auto box = messageBox(parent, QMessageBox::Warning, message, informative);
    QPushButton* yes = box->addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box->addButton(cancel, QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
    box->exec();
    return box->clickedButton() == yes;
}

Dialogs::Unsaved QtDialogs::askToSave(QWidget* parent, const QString& name) {
    const auto box = messageBox(parent, QMessageBox::Warning,
                                QStringLiteral("Sollen die Änderungen in „%1“ gesichert werden?").arg(name),
                                QStringLiteral("Ohne Sichern gehen die Änderungen verloren."));
    QPushButton* save = box->addButton(QStringLiteral("Sichern"), QMessageBox::AcceptRole);
    QPushButton* discard = box->addButton(QStringLiteral("Nicht sichern"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    box->exec();
    // Discarding needs its own button to be clicked; Escape and everything else ends in cancel,
    // which keeps the changes.
    if (box->clickedButton() == save) return Unsaved::save;
    if (box->clickedButton() == discard) return Unsaved::discard;
    return Unsaved::cancel;
}

Dialogs::ChangedOnDisk QtDialogs::askChangedOnDisk(QWidget* parent, const QString& name, const QString& file,
                                                   bool canTakeOver) {
    QString informative = QStringLiteral("Die Datei %1 enthält nicht mehr den Plan, den dieses Fenster zuletzt mit "
                                         "ihr geteilt hat; ein anderes Programm hat sie geändert. Überschreiben "
                                         "ersetzt deren Plan durch den dieses Fensters.")
                              .arg(file);
    // Appended in step with the button below, so the text explains taking over exactly when that
    // choice is offered.
    if (canTakeOver)
        informative += QStringLiteral(" Übernehmen zeigt den Plan der Datei; „Rückgängig“ holt den Plan dieses "
                                      "Fensters zurück.");
    const auto box = messageBox(parent, QMessageBox::Warning,
                                QStringLiteral("„%1“ wurde außerhalb von Gatterbau geändert.").arg(name), informative);
    QPushButton* overwrite = box->addButton(QStringLiteral("Überschreiben"), QMessageBox::DestructiveRole);
    QPushButton* takeOver =
        canTakeOver ? box->addButton(QStringLiteral("Plan der Datei übernehmen"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    // Nothing is lost by the default answer.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->exec();
    if (box->clickedButton() == overwrite) return ChangedOnDisk::overwrite;
    // takeOver is null when the choice was not offered. Without the first test, a null
    // clickedButton would equal it and be read as taking the file's plan.
    if (takeOver && box->clickedButton() == takeOver) return ChangedOnDisk::takeOver;
    return ChangedOnDisk::cancel;
}

// The dialog puts the chosen settings into printer; the printing itself is left to the caller.
bool QtDialogs::choosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::beep() { QApplication::beep(); }

}  // namespace gatterbau
