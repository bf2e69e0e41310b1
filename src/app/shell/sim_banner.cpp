#include "shell/sim_banner.hpp"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "theme/theme.hpp"
#include "widgets/widget_style.hpp"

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
// While the simulation runs its frames come every 16 ms: the dot is repainted with every second
// one, so the window flushes once for both. The pulse repaints it only when frames stall.
constexpr int kDotWithFrameMilliseconds = 30;
constexpr int kDotStalledMilliseconds = 50;
// The material: the window colour, slightly see-through.
constexpr double kMaterialOpacity = 0.88;
// The shadow: black at 31/255, blurred by 16 points, 3 points down; the widget reaches that
// far around the capsule.
constexpr int kShadowBlur = 16;
constexpr int kShadowDown = 3;
const QMargins kShadowReach(kShadowBlur, kShadowBlur - kShadowDown, kShadowBlur, kShadowBlur + kShadowDown);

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

QFont titleFont(const QWidget* widget) { return widget_style::sized(widget, 4, QFont::DemiBold); }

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
    pulse_ = new QTimer(this);
    pulse_->setInterval(kPulseMilliseconds);
    connect(pulse_, &QTimer::timeout, this, [this] { breathe(kDotStalledMilliseconds); });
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
    // The dot's colour follows running; the status text the simulator. Other frames repaint at
    // most the breathing dot.
    const bool changed = status != status_ || editor_.running() != shownRunning_;
    shownRunning_ = editor_.running();
    if (status != status_) {
        status_ = std::move(status);
        const QFontMetrics statusMetrics(statusFont(this));
        const int height = std::max({statusMetrics.height(), fontMetrics().height(), kDot}) + 2 * kPadY;
        capsuleSize_ = QSize(kPadX + kDot + kSpacing + statusMetrics.horizontalAdvance(status_) + kSpacing +
                                 fontMetrics().horizontalAdvance(kHint) + kPadX,
                             height);
        resize(capsuleSize_.grownBy(kShadowReach));
        shadow_ = QImage();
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
    if (changed)
        update();
    else if (editor_.running())
        breathe(kDotWithFrameMilliseconds);
}

void SimBanner::breathe(int afterMilliseconds) {
    if (dotPainted_.isValid() && dotPainted_.elapsed() < afterMilliseconds) return;
    dotPainted_.start();
    update(dot().toAlignedRect().adjusted(-1, -1, 1, 1));
}

double SimBanner::dotOpacity() const {
    if (!editor_.running() || !pulseClock_.isValid()) return 1.0;
    // Triangle over two breaths, eased at both ends.
    const double phase = std::fmod(static_cast<double>(pulseClock_.elapsed()) / 1000.0 / kBreathSeconds, 2.0);
    const double there = phase < 1 ? phase : 2 - phase;
    return 1.0 - (1.0 - kBreathLow) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(there);
}

QRect SimBanner::capsule() const { return geometry().marginsRemoved(kShadowReach); }

void SimBanner::place() {
    if (const QWidget* canvas = parentWidget())
        move((canvas->width() - capsuleSize_.width()) / 2 - kShadowReach.left(), kTop - kShadowReach.top());
}

QRectF SimBanner::dot() const {
    return {double(kShadowReach.left() + kPadX), kShadowReach.top() + (capsuleSize_.height() - kDot) / 2.0, double(kDot),
            double(kDot)};
}

void SimBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) shadow_ = QImage();
}

void SimBanner::paintCapsule(QPainter& p, bool texts) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(QPointF(0, 0), capsuleSize_).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    p.setPen(QPen(withAlpha(Qt::white, 0.25), 1));
    p.setBrush(withAlpha(palette().color(QPalette::Window), kMaterialOpacity));
    p.drawRoundedRect(capsule, radius, radius);
    if (!texts) return;
    const int height = capsuleSize_.height();
    double x = kPadX + kDot + kSpacing;
    p.setFont(statusFont(this));
    p.setPen(palette().color(QPalette::WindowText));
    const int statusWidth = p.fontMetrics().horizontalAdvance(status_);
    p.drawText(QRectF(x, 0, statusWidth + 1, height), Qt::AlignVCenter | Qt::AlignLeft, status_);
    x += statusWidth + kSpacing;
    p.setFont(font());
    p.setPen(widget_style::secondaryText(palette()));
    p.drawText(QRectF(x, 0, capsuleSize_.width() - x, height), Qt::AlignVCenter | Qt::AlignLeft, kHint);
}

const QImage& SimBanner::shadow() {
    const double ratio = devicePixelRatioF();
    if (!shadow_.isNull() && shadow_.devicePixelRatio() == ratio) return shadow_;
    // Qt's own drop shadow, drawn once through a scene instead of on every repaint. It is cast
    // far below the capsule, so that the shadow alone can be taken out of the scene; the source
    // reaches down as far, transparent, as the scene draws only items that meet what it renders.
    const int apart = (capsuleSize_.height() + 2 * kShadowBlur + 15) / 8 * 8;
    QImage source(QSize(capsuleSize_.width(), apart + height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(ratio);
    source.fill(Qt::transparent);
    {
        QPainter p(&source);
        paintCapsule(p, true);
    }
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(source));
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(QColor(0, 0, 0, 31));
    effect->setBlurRadius(kShadowBlur);
    effect->setOffset(0, kShadowDown + apart);
    item->setGraphicsEffect(effect);
    shadow_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shadow_.setDevicePixelRatio(ratio);
    shadow_.fill(Qt::transparent);
    QPainter p(&shadow_);
    const QRectF whole(QPointF(0, 0), QSizeF(size()));
    scene.render(&p, whole, whole.translated(-kShadowReach.left(), apart - kShadowReach.top()));
    return shadow_;
}

void SimBanner::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(0, 0, shadow());
    // The capsule over its shadow, drawn as ever; its texts only where the event reaches them
    // (not for the dot alone).
    p.save();
    p.translate(kShadowReach.left(), kShadowReach.top());
    const QRect texts(kShadowReach.left() + kPadX + kDot + kSpacing / 2, 0, width(), height());
    paintCapsule(p, event->rect().intersects(texts));
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor colour = editor_.running() ? QColor(Theme::signal()) : widget_style::secondaryText(palette());
    p.setBrush(withAlpha(colour, dotOpacity()));
    p.drawEllipse(dot());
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
    const QColor secondary = widget_style::secondaryText(palette());
    p.drawPixmap(QPoint((width() - kSymbol) / 2, 0),
                 widget_style::tintedIcon(widget_style::icon(QStringLiteral("distribute-graph")), QSize(kSymbol, kSymbol), secondary,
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
