#include "shell/sim_banner.hpp"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "theme/theme.hpp"
#include "widgets/inspector_style.hpp"

namespace gatterbau {

namespace {

// Banner geometry in points.
constexpr int kTop = 10;
constexpr int kPadX = 14;
constexpr int kPadY = 7;
constexpr int kSpacing = 8;
constexpr int kDot = 8;
// The dot breathes down to 0.35 and back, 0.8 s each way, repainted at about 30 frames a second.
constexpr double kBreathSeconds = 0.8;
constexpr double kBreathLow = 0.35;
constexpr int kPulseMilliseconds = 33;
// The material: the window colour, slightly see-through.
constexpr double kMaterialOpacity = 0.88;

const QString kHint = QStringLiteral("Eingänge anklicken zum Schalten");

QFont statusFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setWeight(QFont::Medium);
    return font;
}

// Placeholder texts and sizes.
constexpr int kSymbol = 48;
constexpr int kSymbolGap = 12;
constexpr int kTitleGap = 6;
const QString kTitle = QStringLiteral("Leerer Schaltplan");
const QString kDescription = QStringLiteral("Ziehe Bausteine aus der Liste hierher oder doppelklicke sie.");
const QString kExamples = QStringLiteral("Beispiele findest du unter Datei › Beispiele.");

QFont titleFont(const QWidget* widget) { return inspector_style::sized(widget, 4, QFont::DemiBold); }

}  // namespace

CanvasOverlay::CanvasOverlay(QWidget* canvas) : QWidget(canvas) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    canvas->installEventFilter(this);
}

bool CanvasOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

SimBanner::SimBanner(EditorModel& editor, QWidget* canvas) : CanvasOverlay(canvas), editor_(editor) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);

    pulse_ = new QTimer(this);
    pulse_->setInterval(kPulseMilliseconds);
    connect(pulse_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&editor_, &EditorModel::simulatingChanged, this, &SimBanner::updateShown);
    connect(&editor_, &EditorModel::runningChanged, this, &SimBanner::updateStatus);
    connect(&editor_, &EditorModel::frameChanged, this, &SimBanner::updateStatus);
    hide();
    updateShown();
}

QString SimBanner::statusText() const { return status_; }

void SimBanner::updateShown() {
    const bool simulating = editor_.simulating();
    if (simulating && isHidden()) {
        // A new banner: the dot starts breathing from fully opaque.
        pulseClock_.invalidate();
        updateStatus();
        raise();
    }
    setVisible(simulating);
    if (!simulating) pulse_->stop();
}

void SimBanner::updateStatus() {
    if (!editor_.simulating()) return;
    // The redraw counter first, then the simulator it announces.
    (void)editor_.frame();
    const Simulator* sim = editor_.simCore();
    QString status = sim && sim->powerOff()
                         ? QStringLiteral("Netz aus")
                         : (editor_.running() ? QStringLiteral("Simulation läuft") : QStringLiteral("Simulation pausiert"));
    if (status != status_) {
        status_ = std::move(status);
        const QFontMetrics statusMetrics(statusFont(this));
        const int height = std::max({statusMetrics.height(), fontMetrics().height(), kDot}) + 2 * kPadY;
        resize(kPadX + kDot + kSpacing + statusMetrics.horizontalAdvance(status_) + kSpacing +
                   fontMetrics().horizontalAdvance(kHint) + kPadX,
               height);
        place();
    }
    if (editor_.running()) {
        if (!pulse_->isActive()) {
            pulseClock_.start();
            pulse_->start();
        }
    } else {
        pulse_->stop();
    }
    update();
}

double SimBanner::dotOpacity() const {
    if (!editor_.running() || !pulseClock_.isValid()) return 1.0;
    // Triangle over two breaths, eased at both ends.
    const double phase = std::fmod(static_cast<double>(pulseClock_.elapsed()) / 1000.0 / kBreathSeconds, 2.0);
    const double there = phase < 1 ? phase : 2 - phase;
    return 1.0 - (1.0 - kBreathLow) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(there);
}

void SimBanner::place() {
    if (const QWidget* canvas = parentWidget()) move((canvas->width() - width()) / 2, kTop);
}

void SimBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    p.setPen(QPen(withAlpha(Qt::white, 0.25), 1));
    p.setBrush(withAlpha(palette().color(QPalette::Window), kMaterialOpacity));
    p.drawRoundedRect(capsule, radius, radius);

    const QColor secondary = inspector_style::secondaryText(palette());
    double x = kPadX;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(editor_.running() ? QColor(Theme::signal()) : secondary, dotOpacity()));
    p.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
    x += kDot + kSpacing;

    p.setFont(statusFont(this));
    p.setPen(palette().color(QPalette::WindowText));
    const int statusWidth = p.fontMetrics().horizontalAdvance(status_);
    p.drawText(QRectF(x, 0, statusWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, status_);
    x += statusWidth + kSpacing;

    p.setFont(font());
    p.setPen(secondary);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, kHint);
}

EmptyPlaceholder::EmptyPlaceholder(QWidget* canvas) : CanvasOverlay(canvas) {
    const QFontMetrics title(titleFont(this));
    const int width = std::max({title.horizontalAdvance(kTitle), fontMetrics().horizontalAdvance(kDescription),
                                fontMetrics().horizontalAdvance(kExamples)});
    resize(width + 2, kSymbol + kSymbolGap + title.height() + kTitleGap + 2 * fontMetrics().lineSpacing());
    place();
}

void EmptyPlaceholder::place() {
    if (const QWidget* canvas = parentWidget())
        move((canvas->width() - width()) / 2, (canvas->height() - height()) / 2);
}

void EmptyPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor secondary = inspector_style::secondaryText(palette());
    p.drawPixmap(QPoint((width() - kSymbol) / 2, 0),
                 inspector_style::tintedIcon(inspector_style::icon(QStringLiteral("distribute-graph")), QSize(kSymbol, kSymbol), secondary,
                            devicePixelRatioF()));
    int y = kSymbol + kSymbolGap;
    p.setFont(titleFont(this));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, y, width(), p.fontMetrics().height()), Qt::AlignHCenter | Qt::AlignTop, kTitle);
    y += p.fontMetrics().height() + kTitleGap;
    p.setFont(font());
    p.setPen(secondary);
    const int line = p.fontMetrics().lineSpacing();
    p.drawText(QRect(0, y, width(), line), Qt::AlignHCenter | Qt::AlignTop, kDescription);
    p.drawText(QRect(0, y + line, width(), line), Qt::AlignHCenter | Qt::AlignTop, kExamples);
}

}  // namespace gatterbau
