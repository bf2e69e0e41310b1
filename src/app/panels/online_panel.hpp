#pragma once
// The strip under the canvas that watches and operates a real or simulated LOGO! 8 through the
// window's online model: the connection box, then lamps and numbers of the process image.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "model/document.hpp"
#include "panels/online_model.hpp"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QGraphicsOpacityEffect;

namespace gatterbau {

// The address fields, the connect and simulated-device buttons, the state line and the write
// permission. Everything it shows is read from the model.
class ConnectionView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxWidth = 252;

    explicit ConnectionView(OnlineModel& online, QWidget* parent = nullptr);
    void setDiagram(const Diagram& diagram) { diagram_ = diagram; }

    // The state line's text for the model's state.
    static QString status(const OnlineModel& online);
    // The icon of the link: radio waves while online, the wired plug otherwise; the toolbar's
    // online button shows the same.
    static QString linkIcon(const OnlineModel& online);

private:
    void showHost();
    void showPort();
    void commitPort();
    void showState();

    OnlineModel& online_;
    Diagram diagram_;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* virtual_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* schreiben_ = nullptr;
};

// One I, Q or M operand as a lamp over its name and comment; a click toggles it when allowed.
class OnlineLamp final : public QAbstractButton {
    Q_OBJECT

public:
    OnlineLamp(const LogoOperand& operand, const std::string& comment, QWidget* parent);

    const LogoOperand& operand() const { return operand_; }
    bool on() const { return on_; }
    // Repaints the glyph only when it goes on or off.
    void setOn(bool on);
    // Whether a click could change the operand now, apart from the connection state.
    bool mayAct(const OnlineModel& online) const;
    // The tooltip for whether it may act.
    static QString toolTipText(const LogoOperand& operand, bool mayAct);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Glyph;
    LogoOperand operand_;
    Glyph* glyph_ = nullptr;
    bool on_ = false;
};

class OnlinePanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelHeight = 214;

    OnlinePanel(OnlineModel& online, QWidget* parent = nullptr);

    // The window's plan now (labels and which operands show).
    void setDiagram(const Diagram& diagram);

    // The numbers of the diagram's blocks of `kind` and 1 up to `minimum`, once each, ascending.
    static std::vector<std::int64_t> numbers(const Diagram& diagram, BlockKind kind, std::int64_t minimum);
    // The comment of the first block of `kind` and `number` whose comment is not empty.
    static std::optional<std::string> comment(const Diagram& diagram, BlockKind kind, std::int64_t number);

private:
    class ValueColumn;
    // What the sections show of the plan; they are built anew only when it changes.
    struct Shown {
        struct Item {
            LogoOperand operand;
            std::string comment;
            bool operator==(const Item&) const = default;
        };
        std::vector<Item> inputs, outputs, flags, analog;
        bool virtuell = false;
        bool operator==(const Shown&) const = default;
    };

    Shown shownOf(const Diagram& diagram) const;
    void rebuild();
    void addBits(QHBoxLayout* row, const QString& title, const std::vector<Shown::Item>& items);
    void addAnalog(QHBoxLayout* row);
    // Lamps and numbers from the image; only what changed repaints.
    void refreshValues();
    // Enabling, tooltips and the dimming, from state, permission and simulated device.
    void refreshRules();

    OnlineModel& online_;
    Diagram diagram_;
    Shown shown_;
    bool built_ = false;
    ConnectionView* connection_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QGraphicsOpacityEffect* dim_ = nullptr;
    QWidget* sections_ = nullptr;
    std::vector<OnlineLamp*> lamps_;
    std::vector<ValueColumn*> values_;
};

}  // namespace gatterbau
