/*
 * Lays out the strip as one fixed-height row: the transport column, a separator, a middle that
 * takes the remaining width and holds inputs beside outputs, another separator, and the display in
 * a box with its own margin. The constructor creates the four views and ends by calling
 * diagramChanged(), the same path a later change of plan takes. That method reads the plan through
 * the binding and hands it to the three views that draw from it. Widgets are owned through their
 * Qt parents, so the member pointers delete nothing.
 */
#include "panels/sim_panel.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "panels/display_view.hpp"
#include "panels/inputs_view.hpp"
#include "panels/outputs_view.hpp"
#include "panels/panel_style.hpp"
#include "panels/transport_view.hpp"

namespace gatterbau {

namespace {

constexpr int kHeight = 226;
constexpr int kTransportWidth = 236;
constexpr int kSectionSpacing = 18;
constexpr int kSectionMargin = 14;
constexpr int kDisplayMargin = 12;

}  // namespace

SimPanel::SimPanel(DiagramBinding diagram, EditorModel& editor, QWidget* parent)
    : QWidget(parent), diagram_(std::move(diagram)) {
    setObjectName(QStringLiteral("simPanel"));
    setFixedHeight(kHeight);
    // The toolbar's ground, so the strip reads as part of the window rather than of the plan.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The bar receives the getter instead of a plan, which is why diagramChanged() has no call for
    // it.
    transport_ = new TransportView(editor, diagram_.get, this);
    transport_->setFixedWidth(kTransportWidth);
    row->addWidget(transport_, 0, Qt::AlignTop);
    row->addWidget(panel_style::separator(Qt::Vertical, this));

    // The sections scroll sideways when they do not fit; the bars themselves stay hidden.
    scroll_ = panel_style::sidewaysStrip(this);
    auto* sections = new QWidget(scroll_);
    sections->setAutoFillBackground(false);
    auto* sectionRow = new QHBoxLayout(sections);
    sectionRow->setContentsMargins(kSectionMargin, kSectionMargin, kSectionMargin, kSectionMargin);
    sectionRow->setSpacing(kSectionSpacing);
    inputs_ = new InputsView(editor, sections);
    outputs_ = new OutputsView(editor, sections);
    sectionRow->addWidget(inputs_, 0, Qt::AlignTop);
    sectionRow->addWidget(outputs_, 0, Qt::AlignTop);
    // Takes up spare width, so both sections stay at the left when the strip is wider than they
    // are.
    sectionRow->addStretch(1);
    scroll_->setWidget(sections);
    row->addWidget(scroll_, 1);
    row->addWidget(panel_style::separator(Qt::Vertical, this));

    auto* displayBox = new QWidget(this);
    auto* displayLayout = new QHBoxLayout(displayBox);
    displayLayout->setContentsMargins(kDisplayMargin, kDisplayMargin, kDisplayMargin, kDisplayMargin);
    display_ = new DisplayView(editor, displayBox);
    displayLayout->addWidget(display_, 0, Qt::AlignTop);
    row->addWidget(displayBox, 0, Qt::AlignTop);

    // Must stay last: it dereferences the input, output and display views created above.
    diagramChanged();
}

void SimPanel::diagramChanged() {
    const Diagram& diagram = diagram_.get();
    inputs_->setDiagram(diagram);
    outputs_->setDiagram(diagram);
    display_->setDiagram(diagram);
}

}  // namespace gatterbau
