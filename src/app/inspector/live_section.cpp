#include "inspector/live_section.hpp"

#include <QFormLayout>
#include <QLabel>

#include "inspector/trend_chart.hpp"
#include "model/catalog.hpp"
#include "model/format.hpp"
#include "widgets/widget_style.hpp"
#include "widgets/live_text.hpp"

namespace gatterbau {

namespace {

// A value rounded to a whole number; one that no integer holds shows the core's "?".
QString pinText(double value) { return QString::fromStdString(Format::num(value, 0)); }

}  // namespace

LiveSection::LiveSection(const Block& block, const Simulator& sim, QWidget* parent)
    : QGroupBox(QStringLiteral("Live"), parent), form_(widget_style::form(this)) {
    build(block.kind);
    refresh(block, sim);
}

void LiveSection::build(BlockKind kind) {
    while (form_->rowCount() > 0) form_->removeRow(0);
    inputs_.clear();
    outputs_.clear();
    chart_ = nullptr;
    kind_ = kind;

    // Digits of equal width, so a value that changes every tick does not jitter.
    const QFont mono = widget_style::mono(this);
    const auto valueLabel = [&] {
        QLabel* label = widget_style::plainLabel(QString(), this);
        label->setFont(mono);
        return label;
    };

    const KindInfo& row = info(kind);
    for (const PinSpec& pin : row.inputs) {
        inputs_.push_back(valueLabel());
        form_->addRow(pin.name.empty() ? QStringLiteral("Eingang") : QString::fromStdString(pin.name), inputs_.back());
    }
    for (const PinSpec& pin : row.outputs) {
        outputs_.push_back(valueLabel());
        form_->addRow(QString::fromStdString(pin.name), outputs_.back());
    }
    // Several values in one text ("MN … h  OT … h") go over two lines in a narrow column.
    live_ = new WrappedLiveText(this);
    live_->setFont(mono);
    form_->addRow(QStringLiteral("Istwert"), live_);
    if (kind == BlockKind::piController) {
        chart_ = new TrendChart(this);
        form_->addRow(chart_);
    }
}

void LiveSection::refresh(const Block& block, const Simulator& sim) {
    if (block.kind != kind_) build(block.kind);
    // Pin values change with the frames: held at their size, they cost the form no layout pass.
    for (std::size_t i = 0; i < inputs_.size(); ++i)
        setLiveText(inputs_[i], pinText(sim.input(PinRef(block.id, static_cast<std::int64_t>(i)))));
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        setLiveText(outputs_[i], pinText(sim.output(PinRef(block.id, static_cast<std::int64_t>(i)))));

    const std::optional<std::string> live = sim.live(block);
    live_->setText(live ? QString::fromStdString(*live) : QString());
    form_->setRowVisible(live_, live.has_value());

    if (chart_ != nullptr) {
        std::vector<TrendPoint> samples = sim.trend(block.id);
        const bool shown = samples.size() > 1;
        chart_->setSamples(std::move(samples));
        form_->setRowVisible(chart_, shown);
    }
}

QString LiveSection::inputText(std::size_t pin) const { return pin < inputs_.size() ? inputs_[pin]->text() : QString(); }

QString LiveSection::outputText(std::size_t pin) const {
    return pin < outputs_.size() ? outputs_[pin]->text() : QString();
}

QString LiveSection::liveText() const { return hasLiveRow() ? live_->text() : QString(); }

bool LiveSection::hasLiveRow() const { return form_->isRowVisible(live_); }

bool LiveSection::chartShown() const { return chart_ != nullptr && form_->isRowVisible(chart_); }

}  // namespace gatterbau
