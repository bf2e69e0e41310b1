/*
 * Draws the online strip of the window: a connection box at the left and, in a sideways scrolling
 * area, lamps for the bits and columns for the analog values. Edits and clicks go to the shared
 * OnlineModel or straight to its simulated device, and the display changes when the model's
 * signals come back. A new process image only updates the existing widgets, and a new state or
 * write permission only their rules. The widgets are built anew when the operands, their comments
 * or the presence of a simulated device differ from what is shown. The connection box and the
 * scroll area must exist before the first plan is set, as that builds the sections.
 */
#include "panels/online_panel.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "paint/paint_style.hpp"
#include "panels/panel_style.hpp"
#include "pictograms/pictograms.hpp"
#include "theme/theme.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

using Fall = OnlineModel::Zustand::Fall;

constexpr int kMargin = 14;
constexpr int kSectionSpacing = 22;
constexpr int kLampSpacing = 10;
constexpr int kValueSpacing = 14;
constexpr int kLampFrame = 36;
constexpr int kInputDot = 18;
constexpr int kCommentWidth = 66;
constexpr int kValueWidth = 96;
constexpr int kBarHeight = 5;
// Upper end of the range that the bar and the slider can show. The figure above them is not
// clamped to it.
constexpr int kFullScale = 1000;
// Opacity of the sections in every state but online, so also while connecting and after an error.
constexpr double kDimmed = 0.45;
constexpr int kStatusLines = 3;
constexpr int kIconSize = 14;

// The system's green and orange of a state line, each for a dark and a light window.
constexpr DynColor kOnlineGreen{0x30D158, 0x248A3D};
constexpr DynColor kErrorOrange{0xFF9F0A, 0xC93400};

// Connecting does not count as online: lamps stay locked until the connect call has succeeded.
bool online(const OnlineModel& model) { return model.zustand().fall == Fall::online; }

QString operandText(const LogoOperand& operand) { return QString::fromStdString(operand.description()); }

// The lamp's value: 1 is on, anything else (or none, beyond the image) off.
bool isOn(const LogoAbbild& abbild, const LogoOperand& operand) { return abbild.wert(operand) == 1; }

// A tinted track 96 wide with the value's share of 0...1000 filled.
class ValueBar final : public QWidget {
public:
    explicit ValueBar(QWidget* parent) : QWidget(parent) { setFixedSize(kValueWidth, kBarHeight); }

    // The clamp comes before the comparison, so values beyond the scale cause no repaint: going
    // from 1000 to 1200 keeps 1000, and from 0 to -5 keeps 0. It also makes the narrowing to int
    // lossless.
    void setValue(std::int64_t value) {
        const int filled = static_cast<int>(std::clamp<std::int64_t>(value, 0, kFullScale));
        if (filled == filled_) return;
        filled_ = filled;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        const double radius = kBarHeight / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(panel_style::secondary(palette(), 0.2));
        painter.drawRoundedRect(track, radius, radius);
        if (filled_ <= 0) return;
        // The share is drawn as a plain rectangle and cut by the track's rounded outline, so a
        // small value follows the left curve instead of getting a pill shape of its own.
        QPainterPath clip;
        clip.addRoundedRect(track, radius, radius);
        painter.setClipPath(clip);
        painter.setBrush(QColor(Theme::analog()));
        // The width is a floating-point number, so the division loses nothing: 250 of 1000 fills
        // 24 of the 96 wide track.
        painter.drawRect(QRectF(0, 0, track.width() * filled_ / kFullScale, track.height()));
    }

private:
    int filled_ = 0;
};

// A comment's caption line under a tile; a blank keeps the line when there is none, so that
// all tiles of a row stand at one height.
QLabel* commentLine(const std::string& comment, int maxWidth, QWidget* parent) {
    return panel_style::captionLine(comment.empty() ? QStringLiteral(" ") : paint::oneLine(comment),
                                    widget_style::secondaryText, maxWidth, parent);
}

}  // namespace

// --- ConnectionView ---

ConnectionView::ConnectionView(OnlineModel& online, QWidget* parent) : QWidget(parent), online_(online) {
    setFixedWidth(boxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(9);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(6);
    host_ = widget_style::textField(this);
    host_->setObjectName(QStringLiteral("host"));
    host_->setPlaceholderText(QStringLiteral("IP-Adresse"));
    port_ = new QLineEdit(this);
    port_->setObjectName(QStringLiteral("port"));
    port_->setPlaceholderText(QStringLiteral("Port"));
    port_->setFixedWidth(56);
    fields->addWidget(host_, 1);
    fields->addWidget(port_);
    column->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    connect_ = new QPushButton(this);
    connect_->setObjectName(QStringLiteral("verbinden"));
    virtual_ = new QPushButton(this);
    virtual_->setObjectName(QStringLiteral("simuliert"));
    virtual_->setToolTip(QStringLiteral(
        "Startet eine simulierte LOGO! mit diesem Plan auf diesem Rechner (Modbus TCP) und verbindet sich"));
    buttons->addWidget(connect_);
    buttons->addWidget(virtual_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* state = new QHBoxLayout;
    state->setSpacing(5);
    icon_ = new QLabel(this);
    icon_->setFixedSize(kIconSize, kIconSize);
    status_ = widget_style::plainLabel(QString(), this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFont(panel_style::callout(status_));
    status_->setWordWrap(true);
    // Three lines at most: an error text of a strange network layer may be long.
    status_->setMaximumHeight(QFontMetrics(status_->font()).lineSpacing() * kStatusLines);
    state->addWidget(icon_, 0, Qt::AlignTop);
    state->addWidget(status_, 1);
    column->addLayout(state);

    schreiben_ = new QCheckBox(QStringLiteral("Schreiben erlauben (Q, M)"), this);
    schreiben_->setObjectName(QStringLiteral("schreiben"));
    schreiben_->setFont(panel_style::callout(schreiben_));
    schreiben_->setToolTip(QStringLiteral(
        "Setzt Ausgänge und Merker der LOGO! per Modbus – an einer echten Anlage schaltet das echte Lasten!"));
    column->addWidget(schreiben_);
    column->addStretch(1);

    auto* note = widget_style::plainLabel(QStringLiteral("LOGO! 8.FS4 oder neuer, Modbus in LOGO!Soft freigegeben"), this);
    note->setFont(panel_style::caption2(note));
    note->setWordWrap(true);
    widget_style::setTextColour(note, panel_style::tertiary);
    column->addWidget(note);

    // Every keystroke is the model's host, as it stores the address for the next window.
    QObject::connect(host_, &QLineEdit::textEdited, this, [this](const QString& text) { online_.setHost(text.toStdString()); });
    // The port is taken on Return or when the field loses focus, not on each key: commitPort
    // rewrites the field, which would disturb a number half typed.
    QObject::connect(port_, &QLineEdit::editingFinished, this, &ConnectionView::commitPort);
    QObject::connect(connect_, &QPushButton::clicked, this, [this] {
        // The state is read at the click, and the test must match the one in showState that labels
        // the button. Disconnecting passes false, so a simulated device ends with its connection;
        // after an error a click connects again.
        const Fall fall = online_.zustand().fall;
        if (fall == Fall::verbinde || fall == Fall::online)
            online_.trennen(false);
        else
            online_.verbinden();
    });
    // Also serves as the restart: virtuellStarten first ends the running connection and device,
    // then starts a new device with the plan held here at the click.
    QObject::connect(virtual_, &QPushButton::clicked, this, [this] { online_.virtuellStarten(diagram_); });
    QObject::connect(schreiben_, &QCheckBox::toggled, this, [this](bool on) { online_.setSchreiben(on); });

    // The state line names the host or the port, so it follows them too.
    QObject::connect(&online_, &OnlineModel::hostChanged, this, [this] {
        showHost();
        panel_style::setTextIfChanged(status_, status(online_));
    });
    QObject::connect(&online_, &OnlineModel::portChanged, this, [this] {
        showPort();
        panel_style::setTextIfChanged(status_, status(online_));
    });
    QObject::connect(&online_, &OnlineModel::zustandChanged, this, &ConnectionView::showState);
    // When a device is stopped, virtuellChanged arrives before the state turns to off. The box is
    // then refreshed twice within one call and ends on the final state.
    QObject::connect(&online_, &OnlineModel::virtuellChanged, this, &ConnectionView::showState);
    QObject::connect(&online_, &OnlineModel::schreibenChanged, this, [this] {
        // The blocker keeps setChecked from emitting toggled, which would send the value to the
        // model it has just come from.
        const QSignalBlocker quiet(schreiben_);
        schreiben_->setChecked(online_.schreiben());
    });
    showHost();
    showPort();
    // The toggled signal is already connected here, but the model gets back the value it holds and
    // returns without a signal.
    schreiben_->setChecked(online_.schreiben());
    showState();
}

// Connecting, off and error share the wired symbol; showState replaces it by a warning sign for an
// error.
QString ConnectionView::linkIcon(const OnlineModel& online) {
    return online.zustand().fall == Fall::online ? QStringLiteral("network-wireless-hotspot")
                                                 : QStringLiteral("network-wired");
}

QString ConnectionView::status(const OnlineModel& online) {
    switch (online.zustand().fall) {
        case Fall::aus: return QStringLiteral("Nicht verbunden");
        case Fall::verbinde:
            return QStringLiteral("Verbinde mit ") + QString::fromStdString(online.host()) + QStringLiteral(" …");
        case Fall::online:
            // For the simulated device the host is this computer's loopback address, set by
            // virtuellStarten, so the line names the port instead.
            if (online.virtuell())
                return QStringLiteral("Online – simulierte LOGO! (Port ") + panel_style::wholeNumber(online.port()) + QLatin1Char(')');
            return QStringLiteral("Online – ") + QString::fromStdString(online.host());
        case Fall::fehler: return QString::fromStdString(online.zustand().text);
    }
    // Reached only by a value outside the four cases. With no default label, a compiler can warn
    // when a new case lacks its text.
    return {};
}

void ConnectionView::showHost() {
    const QString text = QString::fromStdString(online_.host());
    // While the user types, hostChanged comes back with the text already in the field. Setting it
    // again would throw the cursor to the end, so equal text is left alone. A setText does not
    // emit textEdited, so nothing returns to the model from here.
    if (host_->text() != text) host_->setText(text);
}

void ConnectionView::showPort() {
    QLocale locale;
    // A port reads as one plain number: without this option a German locale would show 1502 as
    // 1.502.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString text = locale.toString(static_cast<qlonglong>(online_.port()));
    if (port_->text() != text) port_->setText(text);
}

void ConnectionView::commitPort() {
    // Any whole number is taken as typed; connecting clamps it to a port. Text that is no
    // number gives the field back the port it had.
    bool ok = false;
    // Read in the same default locale that showPort writes with. For example 70000 is stored and
    // shown as typed, and verbinden later clamps it to 65535.
    const qlonglong typed = QLocale().toLongLong(port_->text().trimmed(), &ok);
    if (ok) online_.setPort(typed);
    // Needed after a success too: an unchanged port emits no signal, so a field reading 0502 over
    // a stored 502 is set right only by this call.
    showPort();
}

// Derives the whole look of the box from the model's state and its simulated device, so it may run
// at any time and any number of times. Both signals lead here because the texts, the icon and the
// locks depend on both values.
void ConnectionView::showState() {
    const Fall fall = online_.zustand().fall;
    const bool running = online_.virtuell() != nullptr;
    // While a simulated device runs, the address belongs to it: virtuellStarten has set host and
    // port, and an edit would make the fields disagree with the connection.
    host_->setEnabled(!running);
    port_->setEnabled(!running);

    const bool busy = fall == Fall::verbinde || fall == Fall::online;
    connect_->setText(busy ? QStringLiteral("Trennen") : QStringLiteral("Verbinden"));
    // "Verbinden" is the prominent action: the accent colour, as a default button has it.
    widget_style::follow(connect_, "look", [this, busy] {
        // Starts from the box's palette and not the button's own, so an accent set earlier is gone
        // once the button reads "Trennen".
        QPalette look = palette();
        if (!busy) {
            look.setColor(QPalette::Button, look.color(QPalette::Highlight));
            look.setColor(QPalette::ButtonText, look.color(QPalette::HighlightedText));
        }
        connect_->setPalette(look);
    });
    virtual_->setText(running ? QStringLiteral("Neu starten") : QStringLiteral("Simulierte LOGO!"));

    // Off and connecting keep these two defaults; online changes only the colour, an error both
    // symbol and colour.
    QString symbol = linkIcon(online_);
    widget_style::Tone tone = widget_style::secondaryText;
    if (fall == Fall::online) {
        // The colour is looked up when the tone is called, not here, and the palette handed in is
        // ignored.
        tone = [](const QPalette&) { return kOnlineGreen(); };
    } else if (fall == Fall::fehler) {
        symbol = QStringLiteral("dialog-warning");
        tone = [](const QPalette&) { return kErrorOrange(); };
    }
    widget_style::showIcon(icon_, symbol, kIconSize, tone);
    widget_style::setTextColour(status_, tone);
    panel_style::setTextIfChanged(status_, status(online_));
}

// --- OnlineLamp ---

class OnlineLamp::Glyph final : public QWidget {
public:
    Glyph(LogoOperand::Case kind, QWidget* parent) : QWidget(parent), kind_(kind) {
        setFixedSize(kLampFrame, kLampFrame);
        // Lets clicks through to the OnlineLamp below, which is the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Written by OnlineLamp::setOn, which also asks for the repaint; setting the flag alone
    // changes nothing on screen.
    bool on = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter target(this);
        const Appearance appearance = Theme::current();
        const QColor grey = panel_style::secondary(palette());
        // The key must name everything the drawing below depends on besides the size: kind, state,
        // appearance and the palette's grey. A new influence on the picture has to be added here,
        // or a stored picture of another state could be shown.
        const QString key = QStringLiteral("gatterbau-online-lamp-%1-%2-%3-%4")
                                .arg(static_cast<int>(kind_))
                                .arg(on ? 1 : 0)
                                .arg(appearance == Appearance::dark ? 1 : 0)
                                .arg(grey.rgba());
        panel_style::paintCached(target, size(), key, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            if (kind_ == LogoOperand::Case::i) {
                // The border lies inside the dot's edge.
                const double inset = (kLampFrame - kInputDot) / 2.0;
                // Centres the dot in the frame: (36 - 18) / 2 leaves 9 on each side.
                const QRectF dot(inset, inset, kInputDot, kInputDot);
                painter.setPen(Qt::NoPen);
                painter.setBrush(on ? QColor(Theme::signal()) : withAlpha(grey, 0.25));
                painter.drawEllipse(dot);
                painter.setPen(QPen(withAlpha(grey, 0.4), 1));
                painter.setBrush(Qt::NoBrush);
                // A pen 1 wide lies half on each side of its path. Moving the path in by 0.5 makes
                // it 17 across, so the outer edge of the line meets the dot's 18.
                painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
                // Leaves only the drawing lambda, not paintEvent.
                return;
            }
            // An output's picture is larger than a flag's within the same frame of 36: 28 leaves
            // an inset of 4, 22 one of 7. Names below the lamps therefore stay at one height.
            const int glyph = kind_ == LogoOperand::Case::q ? 28 : 22;
            const double inset = (kLampFrame - glyph) / 2.0;
            drawLampGlyph(painter, QRectF(inset, inset, glyph, glyph), on, appearance);
        });
    }

private:
    LogoOperand::Case kind_;
};

// The frame, the name and the comment are children that let the mouse through, so a click anywhere
// on the tile reaches this button.
OnlineLamp::OnlineLamp(const LogoOperand& operand, const std::string& comment, QWidget* parent)
    : QAbstractButton(parent), operand_(operand) {
    setObjectName(operandText(operand));
    // Without focus a click on a lamp leaves the cursor in the address fields, and the space key
    // cannot switch an operand.
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    glyph_ = new Glyph(operand.kind, this);
    column->addWidget(glyph_, 0, Qt::AlignHCenter);
    QLabel* name = panel_style::tileName(operandText(operand), this);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(name, 0, Qt::AlignHCenter);
    QLabel* caption = commentLine(comment, kCommentWidth, this);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(caption, 0, Qt::AlignHCenter);
}

// Called for each lamp on every changed image, so an unchanged state returns at once without a
// repaint. The glyph keeps a copy of the state for its painting, and both must change together
// here.
void OnlineLamp::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    glyph_->on = on;
    glyph_->update();
}

// An input can be set only on the simulated device, and there without the write permission; every
// other kind needs that permission. Being online is not part of the answer, so callers test it as
// well.
bool OnlineLamp::mayAct(const OnlineModel& online) const {
    if (operand_.kind == LogoOperand::Case::i) return online.virtuell() != nullptr;
    return online.schreiben();
}

// Explains what is missing when the lamp may not act: nothing can be done for a real input, while
// other operands need the write permission.
QString OnlineLamp::toolTipText(const LogoOperand& operand, bool mayAct) {
    const QString name = operandText(operand);
    if (mayAct) return QStringLiteral("Klicken schaltet ") + name + QStringLiteral(" um");
    if (operand.kind == LogoOperand::Case::i) return QStringLiteral("Eingänge kommen von den Klemmen der LOGO!");
    return QStringLiteral("„Schreiben erlauben“ einschalten, um ") + name + QStringLiteral(" zu setzen");
}

void OnlineLamp::paintEvent(QPaintEvent*) {}  // a plain button: its children are its face

// --- the value column of one analog operand ---

class OnlinePanel::ValueColumn final : public QWidget {
public:
    // Chooses bar or slider once, at construction, so exactly one of bar_ and slider_ is set. A
    // column does not change its kind later; the panel rebuilds when a simulated device comes or
    // goes.
    ValueColumn(OnlineModel& online, const LogoOperand& operand, const std::string& comment, QWidget* parent)
        : QWidget(parent), online_(online), operand_(operand) {
        setObjectName(operandText(operand));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(panel_style::tileName(operandText(operand), this), 0, Qt::AlignLeft);
        figure_ = widget_style::plainLabel(QStringLiteral("0"), this);
        figure_->setFont(panel_style::figure(figure_));
        widget_style::setTextColour(figure_, Theme::analog);
        column->addWidget(figure_, 0, Qt::AlignLeft);
        // Only analog inputs can be moved by hand, and only on the simulated device. Analog
        // outputs and flags have a bar in either case.
        if (operand.kind == LogoOperand::Case::ai && online.virtuell()) {
            slider_ = new QSlider(Qt::Horizontal, this);
            slider_->setRange(0, kFullScale);
            slider_->setFixedWidth(kValueWidth);
            QObject::connect(slider_, &QSlider::valueChanged, this, [this](int value) {
                // Goes straight to the device, not over Modbus; the figure follows when the next
                // image is read. The device is fetched on each move, as it may have ended since
                // the column was built.
                if (VirtuelleLogo* device = online_.virtuell()) device->setInput(operand_, value);
            });
            column->addWidget(slider_, 0, Qt::AlignLeft);
        } else {
            bar_ = new ValueBar(this);
            column->addWidget(bar_, 0, Qt::AlignLeft);
        }
        column->addWidget(commentLine(comment, kValueWidth, this), 0, Qt::AlignLeft);
    }

    QSlider* slider() const { return slider_; }

    void showValue(const LogoAbbild& abbild) {
        // An operand the image does not hold counts as 0. A value of 1200 shows in full as the
        // figure, while bar and slider stand at 1000.
        const std::int64_t value = abbild.wert(operand_).value_or(0);
        panel_style::setTextIfChanged(figure_, panel_style::wholeNumber(value));
        if (bar_) bar_->setValue(value);
        // The device's value follows the hand, not the other way, while it holds the knob.
        if (slider_ && !slider_->isSliderDown()) {
            // Without the blocker each value read from the device would be written back to it
            // through valueChanged, and a clamped one would change it, 1200 becoming 1000.
            const QSignalBlocker quiet(slider_);
            slider_->setValue(static_cast<int>(std::clamp<std::int64_t>(value, 0, kFullScale)));
        }
    }

private:
    OnlineModel& online_;
    LogoOperand operand_;
    QLabel* figure_ = nullptr;
    ValueBar* bar_ = nullptr;
    QSlider* slider_ = nullptr;
};

// --- OnlinePanel ---

OnlinePanel::OnlinePanel(OnlineModel& online, QWidget* parent) : QWidget(parent), online_(online) {
    setObjectName(QStringLiteral("onlinePanel"));
    setFixedHeight(panelHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    connection_ = new ConnectionView(online_, this);
    row->addWidget(connection_);
    row->addWidget(panel_style::separator(Qt::Vertical, this));

    scroll_ = panel_style::sidewaysStrip(this);
    scroll_->setObjectName(QStringLiteral("onlineSections"));
    row->addWidget(scroll_, 1);

    connect(&online_, &OnlineModel::abbildChanged, this, &OnlinePanel::refreshValues);
    connect(&online_, &OnlineModel::zustandChanged, this, &OnlinePanel::refreshRules);
    connect(&online_, &OnlineModel::schreibenChanged, this, &OnlinePanel::refreshRules);
    connect(&online_, &OnlineModel::virtuellChanged, this, [this] {
        // The AI columns trade bar and slider when a simulated device comes or goes.
        Shown shown = shownOf(diagram_);
        if (shown != shown_) {
            // Stored before the rebuild, which takes its operands from shown_.
            shown_ = std::move(shown);
            rebuild();
        } else {
            // The model sends this signal on every full disconnect, even if no device was running.
            // The widgets then stay, and only their rules are refreshed.
            refreshRules();
        }
    });
    // Builds the sections for an empty plan, so dim_ and the lists are valid before any signal can
    // reach the refresh methods.
    setDiagram(Diagram());
}

// Unites the numbers used in the plan with 1 to minimum, in rising order. Inputs 3, 12 and 3 with
// a minimum of 8 give 1 to 8 and 12; with a minimum of 0 only used numbers remain.
std::vector<std::int64_t> OnlinePanel::numbers(const Diagram& diagram, BlockKind kind, std::int64_t minimum) {
    std::vector<std::int64_t> list;
    for (const Block& block : diagram.blocks)
        if (block.kind == kind) list.push_back(block.number);
    for (std::int64_t n = 1; n <= minimum; ++n) list.push_back(n);
    std::sort(list.begin(), list.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first. Duplicates
    // arise from several blocks with one number and from the minimum itself.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Several blocks may share a number; the first one in the plan's order with a comment that is not
// empty wins.
std::optional<std::string> OnlinePanel::comment(const Diagram& diagram, BlockKind kind, std::int64_t number) {
    for (const Block& block : diagram.blocks)
        if (block.kind == kind && block.number == number && !block.comment.empty()) return block.comment;
    return std::nullopt;
}

// Collects all that the sections are built from, and serves as the key that decides on a rebuild.
// Anything new that changes how tiles are built must go in here, or setDiagram will keep the old
// widgets.
OnlinePanel::Shown OnlinePanel::shownOf(const Diagram& diagram) const {
    const auto items = [&](BlockKind kind, std::int64_t minimum, LogoOperand (*make)(std::int64_t),
                           std::vector<Shown::Item>& into) {
        for (std::int64_t n : numbers(diagram, kind, minimum))
            into.push_back({make(n), comment(diagram, kind, n).value_or(std::string())});
    };
    Shown shown;
    // The minimum keeps a basic set visible even for an empty plan: 8 inputs, 4 outputs and 2
    // analog inputs. Flags, analog outputs and analog flags appear only when used.
    items(BlockKind::input, 8, &LogoOperand::i, shown.inputs);
    items(BlockKind::output, 4, &LogoOperand::q, shown.outputs);
    items(BlockKind::flag, 0, &LogoOperand::m, shown.flags);
    // Three kinds append to one list, so the calls' order is the order on screen: AI, AQ, AM.
    items(BlockKind::analogInput, 2, &LogoOperand::ai, shown.analog);
    items(BlockKind::analogOutput, 0, &LogoOperand::aq, shown.analog);
    items(BlockKind::analogFlag, 0, &LogoOperand::am, shown.analog);
    shown.virtuell = online_.virtuell() != nullptr;
    return shown;
}

void OnlinePanel::setDiagram(const Diagram& diagram) {
    diagram_ = diagram;
    // Passed on even when the tiles stay as they are, since a start of the simulated device needs
    // the whole plan, not just its operands.
    connection_->setDiagram(diagram);
    Shown shown = shownOf(diagram);
    // Most of a plan's edits need no new tiles, and skipping them keeps a slider that is just
    // being dragged. The flag makes the very first call build in any case.
    if (built_ && shown == shown_) return;
    shown_ = std::move(shown);
    rebuild();
}

void OnlinePanel::rebuild() {
    // Both lists hold bare pointers to children of the old content, so they are emptied before it
    // is deleted.
    lamps_.clear();
    values_.clear();
    // takeWidget hands the content's ownership back, and null on the first build, which delete
    // accepts. The delete is immediate: a call from within a signal of one of those tiles would
    // destroy its sender.
    delete scroll_->takeWidget();
    sections_ = new QWidget;
    sections_->setAutoFillBackground(false);
    // Dimmed as a whole while offline; on the content, as an effect on the scroll area itself
    // would paint its hidden scroll bars.
    dim_ = new QGraphicsOpacityEffect(sections_);  // its opacity follows in refreshRules
    // The content owns the effect and takes it along when deleted, so dim_ is valid only for the
    // current sections_.
    sections_->setGraphicsEffect(dim_);
    auto* row = new QHBoxLayout(sections_);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(kSectionSpacing);
    addBits(row, QStringLiteral("EINGÄNGE"), shown_.inputs);
    addBits(row, QStringLiteral("AUSGÄNGE"), shown_.outputs);
    addBits(row, QStringLiteral("MERKER"), shown_.flags);
    addAnalog(row);
    row->addStretch(1);
    // The scroll area owns the content from here on. It is handed over once its layout is in
    // place, as QScrollArea sizes the content by it.
    scroll_->setWidget(sections_);
    built_ = true;
    // New tiles start at off and 0. The model signals only a changed image, so without this call
    // they would stay wrong while the device's values stand still.
    refreshValues();
    refreshRules();
}

void OnlinePanel::addBits(QHBoxLayout* row, const QString& title, const std::vector<Shown::Item>& items) {
    // Leaves out the title as well, which happens for flags when the plan has none.
    if (items.empty()) return;
    auto* section = new QWidget(sections_);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(panel_style::sectionTitle(title, section), 0, Qt::AlignLeft);
    auto* lamps = new QHBoxLayout;
    lamps->setSpacing(kLampSpacing);
    for (const Shown::Item& item : items) {
        auto* lamp = new OnlineLamp(item.operand, item.comment, section);
        connect(lamp, &QAbstractButton::clicked, this, [this, lamp] {
            // Applies the rule of refreshRules again at the moment of the click.
            if (!online(online_) || !lamp->mayAct(online_)) return;
            // Toggles against the last image shown, and the lamp itself waits for the next read.
            // Two quick clicks on a dark lamp may therefore both send 1.
            const std::int64_t value = lamp->on() ? 0 : 1;
            if (lamp->operand().kind == LogoOperand::Case::i) {
                // Inputs are set directly on the simulated device; outputs and flags go over
                // Modbus on a network thread, whose failure comes back as the error state.
                if (VirtuelleLogo* device = online_.virtuell()) device->setInput(lamp->operand(), value);
            } else {
                online_.schreibe(lamp->operand(), value);
            }
        });
        lamps->addWidget(lamp, 0, Qt::AlignTop);
        lamps_.push_back(lamp);
    }
    lamps->addStretch(1);
    column->addLayout(lamps);
    row->addWidget(section, 0, Qt::AlignTop);
}

// Needs no test for an empty list, as shownOf always supplies the first two analog inputs.
void OnlinePanel::addAnalog(QHBoxLayout* row) {
    auto* section = new QWidget(sections_);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(panel_style::sectionTitle(QStringLiteral("ANALOG"), section), 0, Qt::AlignLeft);
    auto* values = new QHBoxLayout;
    values->setSpacing(kValueSpacing);
    for (const Shown::Item& item : shown_.analog) {
        auto* value = new ValueColumn(online_, item.operand, item.comment, section);
        values->addWidget(value, 0, Qt::AlignTop);
        values_.push_back(value);
    }
    values->addStretch(1);
    column->addLayout(values);
    row->addWidget(section, 0, Qt::AlignTop);
}

// Disconnecting does not clear the model's image, so the last values read stay visible, dimmed,
// until a new connection delivers others.
void OnlinePanel::refreshValues() {
    const LogoAbbild& abbild = online_.abbild();
    for (OnlineLamp* lamp : lamps_) lamp->setOn(isOn(abbild, lamp->operand()));
    for (ValueColumn* value : values_) value->showValue(abbild);
}

// Sets what depends on state and permission, never the values. It needs the dim_ of the current
// build, so rebuild calls it last.
void OnlinePanel::refreshRules() {
    const bool live = online(online_);
    dim_->setOpacity(live ? 1.0 : kDimmed);
    for (OnlineLamp* lamp : lamps_) {
        const bool may = lamp->mayAct(online_);
        // A lamp needs both the right to act and a live connection. The tip names only the former,
        // so with writing allowed but no connection a locked output still says that a click
        // switches it.
        lamp->setEnabled(may && live);
        const QString tip = OnlineLamp::toolTipText(lamp->operand(), may);
        if (lamp->toolTip() != tip) lamp->setToolTip(tip);
    }
}

}  // namespace gatterbau
