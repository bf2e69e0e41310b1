/*
 * Builds the window's toolbar and keeps its buttons in step with the models behind them. The
 * constructor lays out a Balance widget, a spacer, the simulation button, a second spacer and the
 * trailing group, whose buttons are registered in trailing_, the list Balance measures. Clicks
 * change the EditorModel or run a command; the models' change signals lead back to the update
 * methods, which set texts and icons. Since signals report only later changes, each update method
 * is also called once during construction.
 */
#include "shell/window_toolbar.hpp"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

#include "panels/online_panel.hpp"
#include "shell/app_commands.hpp"
#include "shell/content_view.hpp"
#include "shell/save_flows.hpp"
#include "shell/zoom.hpp"
#include "theme/theme.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

constexpr int kIconSize = 18;
// The percentage's least width, so the group does not jump between "30 %" and "300 %".
constexpr int kPercentMinWidth = 44;

// The simulation button: a filled rounded button with a white label, in the accent colour to
// start and in the signal colour to stop.
class ProminentButton final : public QToolButton {
public:
    explicit ProminentButton(QWidget* parent) : QToolButton(parent) {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setAutoRaise(false);
        QFont medium = font();
        medium.setWeight(QFont::Medium);
        setFont(medium);
    }

    // Changes the colour only; updateSimulation() sets the matching text and icon.
    void setStop(bool stop) {
        stop_ = stop;
        update();
    }

    // Uses the same metrics and gap as paintEvent(): a 16-point icon and a label 70 wide give 12 +
    // 16 + 6 + 70 + 12 = 116.
    QSize sizeHint() const override {
        const int textWidth = fontMetrics().horizontalAdvance(text());
        return {kPadding + iconSize().width() + kGap + textWidth + kPadding,
                std::max(iconSize().height(), fontMetrics().height()) + 2 * kVerticalPadding};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = stop_ ? QColor(Theme::signal()) : palette().color(QPalette::Highlight);
        // Pressed is tested before hovered, because the pointer is usually over a pressed button
        // too.
        if (isDown())
            fill = fill.darker(115);
        else if (underMouse())
            fill = fill.lighter(108);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(body, kRadius, kRadius);

        const QSize icon = iconSize();
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Centres icon, gap and label as one block. At the hinted width of 116 a block of 92
        // starts at 12, which is kPadding; extra width is split between both sides.
        const int left = (width() - (icon.width() + kGap + textWidth)) / 2;
        p.drawPixmap(QPoint(left, (height() - icon.height()) / 2),
                     widget_style::tintedIcon(this->icon(), icon, Qt::white, devicePixelRatioF()));
        p.setPen(Qt::white);
        p.drawText(QRect(left + icon.width() + kGap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }

private:
    // Horizontal room includes the label's 4 points either side.
    static constexpr int kPadding = 12;
    static constexpr int kVerticalPadding = 4;
    static constexpr int kGap = 6;
    static constexpr double kRadius = 6;

    bool stop_ = false;
};

// As wide as the trailing group, so the simulation button sits in the toolbar's middle.
class Balance final : public QWidget {
public:
    // Keeps a reference, not a copy: the list is still empty when the toolbar creates this widget,
    // and the buttons added later have to count. The list must outlive every sizeHint() call.
    Balance(const std::vector<QToolButton*>& group, QWidget* parent) : QWidget(parent), group_(group) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override {
        const int spacing = style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this);
        int width = 0;
        // One spacing is counted for each button: hints of 30 and 40 with a spacing of 4 give 78.
        // An empty list gives 0.
        for (const QToolButton* button : group_) width += button->sizeHint().width() + spacing;
        return {width, 1};
    }

private:
    const std::vector<QToolButton*>& group_;
};

// One stands on each side of the simulation button; having the same policy, the two share the free
// width equally.
QWidget* expandingSpacer(QWidget* parent) {
    auto* spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

}  // namespace


WindowToolbar::WindowToolbar(ContentView& window) : QToolBar(&window), window_(window) {
    setObjectName(QStringLiteral("toolbar"));
    setWindowTitle(QStringLiteral("Werkzeugleiste"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Has to precede addTrailingGroup(), because addTrailing() copies iconSize() to each button.
    setIconSize(QSize(kIconSize, kIconSize));

    auto* balance = new Balance(trailing_, this);
    addWidget(balance);
    addWidget(expandingSpacer(this));
    auto* simulation = new ProminentButton(this);
    simulation_ = simulation;
    simulation_->setIconSize(QSize(16, 16));
    simulation_->setToolTip(QStringLiteral("Simulation starten/beenden (Strg+R)"));
    connect(simulation_, &QToolButton::clicked, this, [this] {
        // Fetched on each click, so the command works on the current binding; this copy lives only
        // until the lambda returns.
        const DiagramBinding binding = window_.binding();
        commands::startOrStop(&window_.editor(), &binding);
    });
    addWidget(simulation_);
    addWidget(expandingSpacer(this));
    addTrailingGroup();
    // A size hint taken earlier came from an incomplete list, so the layout is told to ask again.
    balance->updateGeometry();

    EditorModel& editor = window_.editor();
    connect(&editor, &EditorModel::simulatingChanged, this, &WindowToolbar::updateSimulation);
    connect(&editor, &EditorModel::zoomChanged, this, &WindowToolbar::updateZoom);
    updateSimulation();
    // Must follow addTrailingGroup(), which creates the percent_ button written to here.
    updateZoom();
}

void WindowToolbar::updateSimulation() {
    const bool simulating = window_.editor().simulating();
    simulation_->setText(simulating ? QStringLiteral("Simulation beenden") : QStringLiteral("Simulation"));
    widget_style::showIcon(simulation_, simulating ? QStringLiteral("media-playback-stop")
                                                          : QStringLiteral("media-playback-start"));
    // The cast holds because the constructor stores a ProminentButton in simulation_; another type
    // there would make this undefined behaviour.
    static_cast<ProminentButton*>(simulation_)->setStop(simulating);
    simulation_->updateGeometry();
}

void WindowToolbar::updateZoom() {
    percent_->setText(QString::fromStdString(zoom::percentText(window_.editor().zoom())));
}

// The order of calls is the order on screen, left to right. Each button also enters trailing_ so
// that Balance counts it; one added with addWidget() alone would push the simulation button off
// the middle. Without a focus policy, a click leaves the keyboard focus where it was.
QToolButton* WindowToolbar::addTrailing(QToolButton* button) {
    button->setAutoRaise(true);
    button->setIconSize(iconSize());
    button->setFocusPolicy(Qt::NoFocus);
    addWidget(button);
    trailing_.push_back(button);
    return button;
}

void WindowToolbar::addTrailingGroup() {
    addTruthTableButton();
    addOnlineButton();
    addZoomGroup();
    addExportMenu();
    addInspectorToggle();
}

void WindowToolbar::addTruthTableButton() {
    auto* button = addTrailing(new QToolButton(this));
    button->setText(QStringLiteral("Wahrheitstabelle"));
    button->setToolTip(QStringLiteral("Wahrheitstabelle aller Eingangskombinationen, nach Zeit (Strg+Umschalt+T)"));
    widget_style::showIcon(button, QStringLiteral("table"));
    EditorModel& editor = window_.editor();
    // Only opens the table: a second click leaves it shown, unlike the online button, which
    // toggles.
    connect(button, &QToolButton::clicked, this, [&editor] { editor.setShowTruthTable(true); });
}

void WindowToolbar::addOnlineButton() {
    online_ = addTrailing(new QToolButton(this));
    online_->setText(QStringLiteral("LOGO! online"));
    online_->setToolTip(QStringLiteral("Online-Monitor: echte oder simulierte LOGO! per Modbus TCP (Strg+Alt+O)"));
    EditorModel& editor = window_.editor();
    connect(online_, &QToolButton::clicked, this, [&editor] { editor.setShowOnline(!editor.showOnline()); });
    connect(&window_.online(), &OnlineModel::zustandChanged, this, &WindowToolbar::updateOnline);
    updateOnline();
}

// Follows the state of the OnlineModel, not whether the online panel is shown.
void WindowToolbar::updateOnline() {
    widget_style::showIcon(online_, ConnectionView::linkIcon(window_.online()));
}

void WindowToolbar::addZoomGroup() {
    EditorModel& editor = window_.editor();
    const auto zoomButton = [this](const QString& label, const QString& iconName) {
        auto* button = addTrailing(new QToolButton(this));
        button->setText(label);
        button->setToolTip(label);
        widget_style::showIcon(button, iconName);
        return button;
    };
    connect(zoomButton(QStringLiteral("Verkleinern"), QStringLiteral("zoom-out")), &QToolButton::clicked, this,
            [&editor] { editor.setZoom(zoom::out(editor.zoom())); });

    percent_ = addTrailing(new QToolButton(this));
    percent_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    percent_->setToolTip(QStringLiteral("Originalgröße"));
    // Set before measuring, as the width below depends on this font's metrics.
    percent_->setFont(widget_style::mono(percent_));
    // Wide enough for the longest text, so the digits never shift the group.
    const int widest = percent_->fontMetrics().horizontalAdvance(QString::fromStdString(zoom::percentText(zoom::maximum)));
    // A text 40 wide gives max(44, 52) = 52, while one 30 wide stays at the least width of 44.
    percent_->setFixedWidth(std::max(kPercentMinWidth, widest + 12));
    connect(percent_, &QToolButton::clicked, this, [&editor] { editor.setZoom(1.0); });

    connect(zoomButton(QStringLiteral("Vergrößern"), QStringLiteral("zoom-in")), &QToolButton::clicked, this,
            [&editor] { editor.setZoom(zoom::in(editor.zoom())); });
}

void WindowToolbar::addExportMenu() {
    auto* button = addTrailing(new QToolButton(this));
    button->setText(QStringLiteral("Export"));
    button->setToolTip(QStringLiteral("Export"));
    widget_style::showIcon(button, QStringLiteral("document-export"));
    // A press opens the menu at once; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    struct Item {
        const char* label;
        commands::ExportFlow flow;  // null: a divider
    };
    // The table takes functions with the ExportFlow signature, so printing is handled like the
    // file exports. The transfer entry below merely sets a flag in the model and is therefore
    // added by hand.
    static constexpr Item items[] = {
        {"Als PDF exportieren …", &Exporter::exportPDF},
        {"Als Bild (PNG) exportieren …", &Exporter::exportPNG},
        {"Parameterliste (CSV) exportieren …", &Exporter::exportCSV},
        {"Für LOGO!Soft Comfort (.lsc) exportieren …", &Exporter::exportLSC},
        {nullptr, nullptr},
        {"Drucken …", &Exporter::print},
    };
    for (const Item& item : items) {
        if (!item.flow) {
            menu->addSeparator();
            continue;
        }
        // The plan at the moment of the choice, not when the menu was built.
        connect(menu->addAction(QString::fromUtf8(item.label)), &QAction::triggered, this,
                [this, flow = item.flow] { commands::exportFrom(window_, flow); });
    }
    menu->addSeparator();
    EditorModel& editor = window_.editor();
    connect(menu->addAction(QStringLiteral("Auf LOGO! übertragen …")), &QAction::triggered, this,
            [&editor] { editor.setShowLogo(true); });
    // setMenu() does not take ownership; the menu is deleted with the button, its parent.
    button->setMenu(menu);
}

void WindowToolbar::addInspectorToggle() {
    EditorModel& editor = window_.editor();
    auto* button = addTrailing(new QToolButton(this));
    button->setText(QStringLiteral("Inspektor"));
    button->setToolTip(QStringLiteral("Inspektor ein-/ausblenden"));
    widget_style::showIcon(button, QStringLiteral("sidebar-expand-right"));
    button->setCheckable(true);
    button->setChecked(editor.showInspector());
    // Connected to clicked, not toggled: the setChecked() below can emit toggled but never
    // clicked, so the model's answer cannot start a loop. A click flips the check mark by itself;
    // when the model reports a change, the mark is set from its value.
    connect(button, &QToolButton::clicked, this, [&editor] { editor.setShowInspector(!editor.showInspector()); });
    connect(&editor, &EditorModel::showInspectorChanged, button,
            [button, &editor] { button->setChecked(editor.showInspector()); });
}

}  // namespace gatterbau
