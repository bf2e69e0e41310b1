#pragma once
// Dialogs answered by the test: each question takes the next prepared answer (or a default),
// and every call is recorded.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QPrinter>
#include <QString>

#include "widgets/dialogs.hpp"

namespace gatterbau {

class FakeDialogs final : public Dialogs {
public:
    struct SaveCall {
        QString title;
        QString suggested;
        QString filter;
    };
    struct ConfirmCall {
        QString message;
        QString informative;
        QString accept;
        QString cancel;
    };

    // Prepared answers, taken from the front; when empty: cancel, no files, false.
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::deque<std::vector<std::filesystem::path>> openAnswers;
    std::deque<bool> confirmAnswers;
    std::deque<Unsaved> unsavedAnswers;
    std::deque<ChangedOnDisk> changedAnswers;
    // A printer answer prints into this PDF file; none cancels the print dialog.
    std::optional<QString> printToFile;

    std::vector<SaveCall> saves;
    std::vector<ConfirmCall> confirms;
    std::vector<std::pair<QString, QString>> errors;  // message, reason
    std::vector<QString> unsavedAsked;
    struct ChangedCall {
        QString name;
        QString file;
        bool canTakeOver = false;
    };
    std::vector<ChangedCall> changedAsked;
    // Runs while the changed-on-disk question is open, as another program may.
    std::function<void()> whileAskingChanged;
    int opens = 0;
    int printDialogs = 0;
    int beeps = 0;

    std::optional<std::filesystem::path> saveFile(QWidget*, const QString& title, const QString& suggested,
                                                  const QString& filter) override {
        saves.push_back({title, suggested, filter});
        return take(saveAnswers, std::optional<std::filesystem::path>{});
    }
    std::vector<std::filesystem::path> openFiles(QWidget*) override {
        ++opens;
        return take(openAnswers, std::vector<std::filesystem::path>{});
    }
    void error(QWidget*, const QString& message, const QString& reason) override { errors.emplace_back(message, reason); }
    bool confirm(QWidget*, const QString& message, const QString& informative, const QString& accept,
                 const QString& cancel) override {
        confirms.push_back({message, informative, accept, cancel});
        return take(confirmAnswers, false);
    }
    Unsaved askToSave(QWidget*, const QString& name) override {
        unsavedAsked.push_back(name);
        return take(unsavedAnswers, Unsaved::cancel);
    }
    ChangedOnDisk askChangedOnDisk(QWidget*, const QString& name, const QString& file, bool canTakeOver) override {
        changedAsked.push_back({name, file, canTakeOver});
        if (whileAskingChanged) whileAskingChanged();
        return take(changedAnswers, ChangedOnDisk::cancel);
    }
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++printDialogs;
        if (!printToFile) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*printToFile);
        return true;
    }
    void beep() override { ++beeps; }

private:
    template <class T>
    static T take(std::deque<T>& answers, T fallback) {
        if (answers.empty()) return fallback;
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

}  // namespace gatterbau
