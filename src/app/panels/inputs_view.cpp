/*
 * Shows the plan's inputs as a row of tiles through which the user drives the simulator.
 * setDiagram() sorts the blocks into digital inputs, softkeys and analog inputs and keeps a tile
 * for as long as its key remains, so a held press or half-typed text survives an edit of the plan.
 * Operating a tile writes to the editor model, and refresh() reads the simulator back on the
 * model's signals; the tiles thus display the simulated state and not the click. A tile gets its
 * block before its first refresh, since that supplies the address or id to read.
 */
#include "panels/inputs_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "export/terminal_list.hpp"
#include "paint/paint_style.hpp"
#include "panels/panel_style.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "widgets/field_editors.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

constexpr int controlWidth = 52;
constexpr int controlHeight = 40;
constexpr int commentWidth = 70;
constexpr int analogWidth = 150;
// Upper end of the slider and of typed values; shown as 10.00 V, a hundred steps to the volt.
constexpr double analogMax = 1000;

// Which list a tile belongs to; also the order of the lists in the row.
enum List : int { digitalList = 0, softkeyList = 1, analogList = 2 };

using Frequencies = std::map<std::string, double>;

// NaN equals NaN here: a value shown once need not be shown again.
bool sameNumber(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A frequency as typed: up to three fraction digits, none when whole.
QString frequencyText(double hertz, const QLocale& locale) {
    QString text = fields::numberText(hertz, 3, locale);
    const QString point = locale.decimalPoint();
    // Without a decimal point the zeros belong to the number itself: "100" must not shrink to "1".
    // With one, "12,500" becomes "12,5" and "3,000" becomes "3".
    if (!text.contains(point)) return text;
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
    return text;
}

// A field that is being typed in keeps its text.
bool typing(const QLineEdit* edit) { return edit->hasFocus() && edit->isModified(); }

QLineEdit* smallField(Qt::Alignment alignment, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFont(panel_style::caption(edit));
    edit->setAlignment(alignment);
    edit->setFixedWidth(controlWidth);
    return edit;
}

// Swaps a caption line for a freshly made one in the same place of its layout.
QLabel* replaceLine(QLabel* old, QBoxLayout* layout, QLabel* fresh, Qt::Alignment alignment) {
    if (old) {
        // replaceWidget() hands back the old layout item, which the caller owns, and leaves the
        // old label alive; both have to be deleted.
        delete layout->replaceWidget(old, fresh);
        delete old;
    } else {
        layout->addWidget(fresh);
    }
    layout->setAlignment(fresh, alignment);
    fresh->show();  // a layout shows a new child only later
    return fresh;
}

}  // namespace

// --- Public conversions ---

InputControl inputControl(const Block& block) {
    // These keys act as push-buttons whatever their "mode" parameter says.
    if (block.kind == BlockKind::cursorKey || block.kind == BlockKind::functionKey) return InputControl::makeContact;
    const auto mode = truncToInt64(block.param("mode"));
    // A mode without an integer value is treated like an unknown number: the control can be
    // pressed but writes just 0.
    if (!mode) return InputControl::offButton;
    switch (*mode) {
        // Both operate as a switch; inputModeCaption() tells them apart.
        case 0:
        case 4: return InputControl::toggleSwitch;
        case 1: return InputControl::makeContact;
        case 2: return InputControl::breakContact;
        case 3: return InputControl::frequency;
        default: return InputControl::offButton;
    }
}

QString inputModeCaption(const Block& block) {
    if (block.kind == BlockKind::cursorKey || block.kind == BlockKind::functionKey)
        return QStringLiteral("Schließer");
    const double mode = block.param("mode");
    // The -1 leads a mode without an integer value to the default branch, where the caption is
    // made from the parameter itself.
    switch (truncToInt64(mode).value_or(-1)) {
        case 0: return QStringLiteral("Schalter");
        case 1: return QStringLiteral("Schließer");
        case 2: return QStringLiteral("Öffner");
        case 3: return QStringLiteral("Frequenz");
        case 4: return QStringLiteral("Schalter (Ö)");
        default: return QStringLiteral("Modus ") + qs(wholeText(mode));  // "Modus ?" for NaN
    }
}

double analogSliderInput(double position) {
    // Serves both directions: a slider position on its way to the input, and an input's value on
    // its way to the slider. A value of 1200 puts the slider at 1000.
    return static_cast<double>(roundClamped(position, 0, static_cast<std::int64_t>(analogMax)));
}

// --- Tiles ---

class InputsTile : public QWidget {
public:
    InputsTile(EditorModel& editor, QWidget* parent) : QWidget(parent), editor_(editor) {}
    // Takes over what the tile shows of its block; its own state stays.
    virtual void setBlock(const Block& block) = 0;
    // `frequencies` are the simulator's, read once per refresh (empty when no tile needs them).
    virtual void refresh(const Simulator* sim, const Frequencies& frequencies) = 0;

protected:
    EditorModel& editor_;
};

namespace {

// The dot that follows the square wave, the frequency field and "Hz".
class FrequencyKnob final : public QWidget {
public:
    FrequencyKnob(EditorModel& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
        setObjectName(QStringLiteral("frequency"));
        setFixedSize(56, controlHeight);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        // The dot is painted by this widget and is no child, so the layout has to keep its 8
        // points free at the top.
        column->addSpacing(dotSize);
        edit_ = smallField(Qt::AlignCenter, this);
        edit_->setFixedHeight(17);
        column->addWidget(edit_, 0, Qt::AlignHCenter);
        auto* hertz = panel_style::captionLine(QStringLiteral("Hz"), widget_style::secondaryText, 0, this);
        column->addWidget(hertz, 0, Qt::AlignHCenter);
        // Comes on Return as well as when the field loses focus, so one edit can be reported
        // twice; commit() sorts that out.
        connect(edit_, &QLineEdit::editingFinished, this, [this] { commit(); });
    }

    void setAddress(const std::string& address) { address_ = address; }

    // Takes the state and frequency just read. While the user types, shown_ keeps its old value,
    // so a frequency that changed meanwhile is still noticed afterwards.
    void refresh(bool on, double hertz) {
        if (on != on_) {
            on_ = on;
            update(dotRect());
        }
        if (typing(edit_) || (shown_ && sameNumber(*shown_, hertz))) return;
        shown_ = hertz;
        edit_->setText(frequencyText(hertz, QLocale()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? QColor(Theme::signal()) : panel_style::secondary(palette(), 0.25));
        p.drawEllipse(dotRect());
    }

private:
    static constexpr int dotSize = 8;
    QRect dotRect() const { return {(width() - dotSize) / 2, 0, dotSize, dotSize}; }

    void commit() {
        // Leaving an untouched field must not write its rounded text back as the frequency.
        if (!edit_->isModified()) return;
        // Makes the second report of the same edit do nothing and ends the protection typing()
        // gives the text.
        edit_->setModified(false);
        const auto hertz = fields::readNumber(edit_->text(), QLocale());
        if (!hertz) {  // unreadable: the value stays
            if (shown_) edit_->setText(frequencyText(*shown_, QLocale()));
            return;
        }
        // If 12.5 is set and "12,50" is typed, the number stays the same; without the reset
        // refresh() would see no change and leave the text as typed.
        shown_.reset();  // shown again, also when it did not change
        editor_.setFrequency(address_, *hertz);
    }

    EditorModel& editor_;
    std::string address_;
    bool on_ = false;
    // The number last written into the field; empty means the next refresh has to write it.
    std::optional<double> shown_;
    QLineEdit* edit_;
};

// ControlArea calls into the tile and the tile creates the area, so the area's handlers are
// defined after both classes.
class InputTile;

// The 52 × 40 area of a switch or push-button, painted here so that a change repaints only it.
class ControlArea final : public QWidget {
public:
    ControlArea(InputTile& tile, QWidget* parent) : QWidget(parent), tile_(tile) {
        setObjectName(QStringLiteral("control"));
        setFixedSize(controlWidth, controlHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    InputTile& tile_;
};

// A digital input or key: either the painted control area or the frequency knob is visible,
// depending on control_. The area forwards the mouse to press() and release() and reads on_,
// pressed_ and control_ back when it paints.
class InputTile final : public InputsTile {
public:
    InputTile(EditorModel& editor, QWidget* parent) : InputsTile(editor, parent) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(5);
        area_ = new ControlArea(*this, this);
        column_->addWidget(area_, 0, Qt::AlignHCenter);
        name_ = panel_style::tileName(QString(), this);
        column_->addWidget(name_, 0, Qt::AlignHCenter);
    }

    bool on() const { return on_; }
    bool pressed() const { return pressed_; }
    InputControl control() const { return control_; }

    void setBlock(const Block& block) override {
        if (shown_ && sameContent(*shown_, block)) return;
        shown_ = block;
        // A block without an address leaves this empty.
        address_ = block.address().value_or(std::string());
        control_ = inputControl(block);
        setObjectName(qs(block.label()));
        panel_style::setTextIfChanged(name_, qs(block.label()));

        const bool comment = !block.comment.empty();
        const QString text = comment ? paint::oneLine(block.comment) : inputModeCaption(block);
        // Whether the text is a comment is compared too, since a comment may read just like a mode
        // caption and yet needs the other tone.
        if (!caption_ || text != captionText_ || comment != captionIsComment_) {
            captionText_ = text;
            captionIsComment_ = comment;
            const widget_style::Tone tone = comment ? widget_style::secondaryText : panel_style::tertiary;
            caption_ = replaceLine(caption_, column_, panel_style::captionLine(text, tone, commentWidth, this),
                                   Qt::AlignHCenter);
        }

        const bool frequency = control_ == InputControl::frequency;
        if (frequency) pressed_ = false;  // its control is gone, and with it the release
        // Made when the first frequency mode turns up and then kept, hidden, if the mode changes.
        // Index 0 puts it above the name, where the area sits.
        if (frequency && !knob_) {
            knob_ = new FrequencyKnob(editor_, this);
            column_->insertWidget(0, knob_, 0, Qt::AlignHCenter);
        }
        if (knob_) {
            knob_->setAddress(address_);
            knob_->setVisible(frequency);
        }
        area_->setVisible(!frequency);
        area_->update();
    }

    void refresh(const Simulator* sim, const Frequencies& frequencies) override {
        // Without a simulator the tile shows off.
        const bool on = sim && sim->value(address_) > 0;
        if (on != on_) {
            on_ = on;
            area_->update();
        }
        if (control_ == InputControl::frequency) {
            const auto entry = frequencies.find(address_);
            // knob_ exists here, as setBlock() creates it in the same call that sets control_ to
            // frequency. An address without an entry shows 0.
            knob_->refresh(on_, entry == frequencies.end() ? 0.0 : entry->second);
        }
    }

    // The first change of a press acts; a press already held does nothing more.
    void press() {
        if (pressed_) return;
        pressed_ = true;
        area_->update();
        switch (control_) {
            // Flips the state refresh() last read, so a switch shown on is set to 0.
            case InputControl::toggleSwitch: editor_.setInput(address_, on_ ? 0 : 1); break;
            case InputControl::makeContact: editor_.setInput(address_, 1); break;
            // A break contact rests at 1 and opens while pressed; the off button also lands here
            // and writes 0.
            default: editor_.setInput(address_, 0); break;
        }
    }

    // Returns a push-button to its resting value: 0 for a make contact, 1 for a break contact. A
    // switch and the off button keep what press() wrote. Without a press before it this does
    // nothing, so a release left over after a change to frequency mode cannot write.
    void release() {
        if (!pressed_) return;
        pressed_ = false;
        area_->update();
        if (control_ == InputControl::makeContact) editor_.setInput(address_, 0);
        else if (control_ == InputControl::breakContact) editor_.setInput(address_, 1);
    }

private:
    std::optional<Block> shown_;
    std::string address_;
    InputControl control_ = InputControl::toggleSwitch;
    bool on_ = false;
    // True from press() to release(). setBlock() clears it as well when the area gives way to the
    // knob, as the hidden area may get no release.
    bool pressed_ = false;
    QVBoxLayout* column_;
    ControlArea* area_;
    FrequencyKnob* knob_ = nullptr;
    QLabel* name_;
    QLabel* caption_ = nullptr;
    QString captionText_;
    bool captionIsComment_ = false;
};

void ControlArea::paintEvent(QPaintEvent*) {
    const bool on = tile_.on();
    const bool pressed = tile_.pressed();
    const bool toggle = tile_.control() == InputControl::toggleSwitch;
    // On puts the knob at the right; in a right-to-left layout the sides are swapped.
    const bool trailing = on != isRightToLeft();
    const QColor signal = Theme::signal();
    const QColor grey = panel_style::secondary(palette());
    QPainter target(this);
    // Holds each value the drawing below depends on. One that is used there but absent here could
    // bring up the picture of another state.
    const QString key = QStringLiteral("gatterbau-input-control-%1%2%3%4-%5-%6")
                            .arg(on)
                            .arg(pressed)
                            .arg(toggle)
                            .arg(trailing)
                            .arg(signal.rgba())
                            .arg(grey.rgba());
    panel_style::paintCached(target, QSize(controlWidth, controlHeight), key, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area(0, 0, controlWidth, controlHeight);
        constexpr double radius = 9;
        p.setPen(Qt::NoPen);
        p.setBrush(on ? withAlpha(signal, 0.14) : withAlpha(grey, 0.08));
        p.drawRoundedRect(area, radius, radius);
        const double border = on ? 1.5 : 1;  // drawn inside the edge
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(on ? signal : withAlpha(grey, 0.35), border));
        p.drawRoundedRect(area.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius - border / 2,
                          radius - border / 2);

        const QPointF centre = area.center();
        if (toggle) {
            const QRectF capsule(centre.x() - 15, centre.y() - 8, 30, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(on ? signal : withAlpha(grey, 0.35));
            p.drawRoundedRect(capsule, 8, 8);
            constexpr double knob = 6;  // radius: the capsule's height less 2 on each side
            // The capsule spans 11 to 41 around the centre at 26, so the knob's centre lies at 41
            // - 2 - 6 = 33 on the right and at 11 + 2 + 6 = 19 on the left.
            const QPointF at(trailing ? capsule.right() - 2 - knob : capsule.left() + 2 + knob, centre.y());
            p.setBrush(QColor(0, 0, 0, 38));  // a one-point shadow, softened
            p.drawEllipse(at, knob + 1, knob + 1);
            p.setBrush(QColor(0, 0, 0, 60));
            p.drawEllipse(at, knob + 0.5, knob + 0.5);
            p.setBrush(Qt::white);
            p.drawEllipse(at, knob, knob);
        } else {
            // Shrinks from 10 to 8.8 while pressed, the sign that the press arrived.
            const double r = 10 * (pressed ? 0.88 : 1);
            p.setPen(Qt::NoPen);
            p.setBrush(on ? signal : withAlpha(grey, 0.25));
            p.drawEllipse(centre, r, r);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(0, 0, 0, 38), 1));
            // Half a point in, so the one-point ring stays within the disc.
            p.drawEllipse(centre, r - 0.5, r - 0.5);
        }
    });
}

void ControlArea::mousePressEvent(QMouseEvent* event) {
    // Other buttons get the default handling and do not operate the control.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    tile_.press();
}

// The press grabbed the pointer, so the release arrives here wherever it happens.
void ControlArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    tile_.release();
}

// Shows the simulator's state only: a click reports itself and never flips the button on its own.
class SoftkeyButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    std::function<void(bool)> held;  // press and release of a push-button softkey

protected:
    // A checkable button would flip itself on a click. Doing nothing leaves the checked state to
    // SoftkeyTile::refresh().
    void nextCheckState() override {}
    void mousePressEvent(QMouseEvent* event) override {
        QToolButton::mousePressEvent(event);
        if (event->button() == Qt::LeftButton && held) held(true);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class runs first and may emit clicked before held(false) is called. SoftkeyTile
        // lets just one of the two act, by the softkey's type.
        QToolButton::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && held) held(false);
    }
};

class SoftkeyTile final : public InputsTile {
public:
    SoftkeyTile(EditorModel& editor, QWidget* parent) : InputsTile(editor, parent) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(5);
        button_ = new SoftkeyButton(this);
        button_->setObjectName(QStringLiteral("softkey"));
        button_->setCheckable(true);
        button_->setFocusPolicy(Qt::NoFocus);
        button_->setFixedSize(controlWidth, controlHeight);
        button_->setIconSize(QSize(iconSize, iconSize));
        // Later calls come with a change of state or palette, so the unlit icon has to be set
        // here.
        showState();
        column_->addWidget(button_, 0, Qt::AlignHCenter);
        name_ = panel_style::tileName(QString(), this);
        column_->addWidget(name_, 0, Qt::AlignHCenter);
        connect(button_, &QToolButton::clicked, this, [this] {
            // The click did not change the button, so isChecked() is still the old state and its
            // opposite is the one wanted.
            if (switchType_) editor_.setSoftkey(id_, !button_->isChecked());
        });
        // A push-button is held from press to release, so at least one cycle sees it pressed.
        button_->held = [this](bool down) {
            if (!switchType_) editor_.setSoftkey(id_, down);
        };
    }

    void setBlock(const Block& block) override {
        id_ = block.id;
        const QString label = qs(block.label());
        setObjectName(label);
        panel_style::setTextIfChanged(name_, QStringLiteral("SK ") + label);
        // Zero is the switch; any other value makes a push-button.
        const bool switchType = block.param("type") == 0;
        // caption_ is null on the first call, so the caption is made even when the type equals the
        // default of switchType_.
        if (caption_ && switchType == switchType_) return;
        switchType_ = switchType;
        const QString text = switchType ? QStringLiteral("Softkey") : QStringLiteral("Taster");
        caption_ = replaceLine(caption_, column_, panel_style::captionLine(text, panel_style::tertiary, 0, this),
                               Qt::AlignHCenter);
    }

    void refresh(const Simulator* sim, const Frequencies&) override {
        bool on = false;
        if (sim) {
            const auto entry = sim->softkeys().find(id_);
            // A softkey the simulator has no entry for counts as off.
            on = entry != sim->softkeys().end() && entry->second;
        }
        if (button_->isChecked() != on) {
            const QSignalBlocker quiet(button_);
            button_->setChecked(on);
            showState();
        }
    }

protected:
    void changeEvent(QEvent* event) override {
        // The ink is baked into the icon's pixmap and does not follow the palette by itself.
        if (event->type() == QEvent::PaletteChange) showState();
        InputsTile::changeEvent(event);
    }

private:
    static constexpr int iconSize = 24;

    // The hand in the button's ink, or lit in the signal colour while the softkey is on.
    void showState() {
        const QIcon hand = widget_style::icon(QStringLiteral("hand"));
        const QColor ink = button_->isChecked() ? QColor(Theme::signal()) : palette().color(QPalette::ButtonText);
        button_->setIcon(widget_style::tintedIcon(hand, QSize(iconSize, iconSize), ink, devicePixelRatioF()));
    }

    Uuid id_;
    bool switchType_ = true;
    QVBoxLayout* column_;
    SoftkeyButton* button_;
    QLabel* name_;
    QLabel* caption_ = nullptr;
};

// An analog input with a slider and a number field that both write the same address. refresh()
// brings the two and the voltage below them back in step with the simulator.
class AnalogTile final : public InputsTile {
public:
    AnalogTile(EditorModel& editor, QWidget* parent) : InputsTile(editor, parent) {
        setFixedWidth(analogWidth);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(4);

        auto* top = new QHBoxLayout;
        name_ = panel_style::tileName(QString(), this);
        top->addWidget(name_);
        top->addStretch(1);
        edit_ = smallField(Qt::AlignRight | Qt::AlignVCenter, this);
        edit_->setObjectName(QStringLiteral("value"));
        top->addWidget(edit_);
        column_->addLayout(top);

        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setObjectName(QStringLiteral("slider"));
        slider_->setRange(0, static_cast<int>(analogMax));
        slider_->setFocusPolicy(Qt::NoFocus);
        tint();
        column_->addWidget(slider_);

        bottom_ = new QHBoxLayout;
        voltage_ = panel_style::captionLine(QString(), widget_style::secondaryText, 0, this);
        voltage_->setObjectName(QStringLiteral("voltage"));
        bottom_->addWidget(voltage_);
        bottom_->addStretch(1);
        column_->addLayout(bottom_);

        connect(edit_, &QLineEdit::editingFinished, this, [this] { commit(); });
        connect(slider_, &QSlider::valueChanged, this,
                [this](int position) { editor_.setInput(address_, analogSliderInput(position)); });
    }

    void setBlock(const Block& block) override {
        address_ = block.address().value_or(std::string());
        const QString label = qs(block.label());
        setObjectName(label);
        panel_style::setTextIfChanged(name_, label);
        const QString comment = paint::oneLine(block.comment);
        // The null check lets the first call create the label even for an empty comment, so later
        // calls have one to replace.
        if (comment_ && comment == commentText_) return;
        commentText_ = comment;
        comment_ = replaceLine(comment_, bottom_,
                               panel_style::captionLine(comment, widget_style::secondaryText, 90, this),
                               Qt::AlignVCenter);
    }

    void refresh(const Simulator* sim, const Frequencies&) override {
        const double value = sim ? sim->value(address_) : 0.0;
        // Checked apart from the value: a slider moved without a simulator goes back to 0.
        const auto position = static_cast<int>(analogSliderInput(value));
        if (slider_->value() != position) {
            // Setting the slider must not count as a move by the user: an input of 512.4 puts it
            // at 512, and its signal would write that back and lose the fraction.
            const QSignalBlocker quiet(slider_);
            slider_->setValue(position);
        }
        if (shown_ && sameNumber(*shown_, value)) return;
        shown_ = value;
        // The voltage below follows the simulator even while the field is being typed in. shown_
        // has moved on by then, so it is commit() that brings the field's text back in step.
        if (!typing(edit_)) edit_->setText(fields::numberText(value, 0, QLocale()));
        // An input of 512 reads 5.12 V.
        panel_style::setTextIfChanged(voltage_, qs(fixedText(value / 100, 2)) + QStringLiteral(" V"));
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) tint();
        InputsTile::changeEvent(event);
    }

private:
    void tint() {
        QPalette pal = slider_->palette();
        const QColor analog = Theme::analog();
        // Leaves the slider's palette alone when the colour is already right, sparing it a
        // needless palette change.
        if (pal.color(QPalette::Highlight) == analog) return;
        pal.setColor(QPalette::Highlight, analog);
        slider_->setPalette(pal);
    }

    void commit() {
        if (!edit_->isModified()) return;
        // From here on typing() is false, so the next refresh may replace the text even if the
        // field still has the focus.
        edit_->setModified(false);
        const auto typed = fields::readNumber(edit_->text(), QLocale());
        if (!typed) {  // unreadable: the value stays
            if (shown_) edit_->setText(fields::numberText(*shown_, 0, QLocale()));
            return;
        }
        // With the input at 1000, a typed "1500" is clamped to 1000 again. No change would be seen
        // without the reset, and the field would go on showing 1500.
        shown_.reset();  // shown again, also when it did not change
        editor_.setInput(address_, fields::clamped(*typed, 0, analogMax));
    }

    std::string address_;
    std::optional<double> shown_;
    QString commentText_;
    QVBoxLayout* column_;
    QHBoxLayout* bottom_;
    QLabel* name_;
    QLineEdit* edit_;
    QSlider* slider_;
    QLabel* voltage_;
    QLabel* comment_ = nullptr;
};

InputsTile* makeTile(List list, EditorModel& editor, QWidget* parent) {
    switch (list) {
        case digitalList: return new InputTile(editor, parent);
        case softkeyList: return new SoftkeyTile(editor, parent);
        // Leaves the switch for the return below, which also gives the function a result for a
        // value outside the enumeration.
        case analogList: break;
    }
    return new AnalogTile(editor, parent);
}

}  // namespace

// --- The section ---

InputsView::InputsView(EditorModel& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(panel_style::sectionTitle(QStringLiteral("EINGÄNGE"), this), 0, Qt::AlignLeft);
    row_ = new QWidget(this);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(10);
    column->addWidget(row_, 0, Qt::AlignLeft);
    // Stays hidden until setDiagram() has found an input to show.
    setVisible(false);
    connect(&editor_, &EditorModel::frameChanged, this, &InputsView::refresh);
    connect(&editor_, &EditorModel::simulatingChanged, this, &InputsView::refresh);
}

InputsView::~InputsView() = default;

// Builds the new set of tiles beside the old one: tiles whose key is still needed move over,
// missing ones are made, and what remains in tiles_ is deleted. The layout is refilled when the
// order of keys has changed.
void InputsView::setDiagram(const Diagram& diagram) {
    std::vector<Block> digital;
    std::vector<Block> softkeys;
    std::vector<Block> analog;
    for (const Block& block : diagram.blocks) {
        switch (block.kind) {
            case BlockKind::input:
            case BlockKind::cursorKey:
            case BlockKind::functionKey:
            case BlockKind::netInput: digital.push_back(block); break;
            case BlockKind::softkey: softkeys.push_back(block); break;
            case BlockKind::analogInput:
            case BlockKind::netAnalogInput: analog.push_back(block); break;
            default: break;
        }
    }
    digital = unique(digital);
    analog = unique(analog);

    std::vector<TileKey> order;
    std::map<TileKey, InputsTile*> tiles;
    // Worked out afresh by place(), so that refresh() stops reading frequencies once the last such
    // input is gone.
    hasFrequency_ = false;
    auto place = [&](List list, const std::vector<Block>& blocks) {
        std::map<Uuid, int> seen;  // a broken plan may repeat an id
        for (const Block& block : blocks) {
            // The count keeps keys apart when an id occurs twice in a list: the first block gets
            // 0, the second 1, and each has its own tile.
            TileKey key{list, block.id, seen[block.id]++};
            InputsTile* tile = nullptr;
            if (auto kept = tiles_.find(key); kept != tiles_.end()) {
                tile = kept->second;
                // Taking the tile out marks it as still in use; the clean-up below deletes
                // whatever is left in the map.
                tiles_.erase(kept);
            } else {
                tile = makeTile(list, editor_, row_);
                tile->show();  // a layout shows a new child only later
            }
            tile->setBlock(block);
            if (list == digitalList && inputControl(block) == InputControl::frequency) hasFrequency_ = true;
            order.push_back(key);
            tiles.emplace(key, tile);
        }
    };
    place(digitalList, digital);
    place(softkeyList, softkeys);
    place(analogList, analog);

    for (auto& [key, tile] : tiles_) delete tile;  // blocks that left the plan
    tiles_ = std::move(tiles);
    // Left alone when the order is the same, so a mere change of contents causes no new layout.
    // Deleting the items taken out frees the layout's wrappers, not the tiles, which are then
    // added again in the new order.
    if (order != order_) {
        while (QLayoutItem* item = rowLayout_->takeAt(0)) delete item;
        for (const TileKey& key : order) rowLayout_->addWidget(tiles_.at(key), 0, Qt::AlignTop);
        order_ = std::move(order);
    }
    setVisible(!order_.empty());
    // New tiles show their values at once, even if no frame follows because nothing is being
    // simulated.
    refresh();
}

void InputsView::refresh() {
    const Simulator* sim = editor_.simCore();
    // Read once here for all tiles, and not at all when no digital input is in frequency mode.
    const Frequencies frequencies = hasFrequency_ && sim ? sim->frequencies() : Frequencies();
    for (auto& [key, tile] : tiles_) tile->refresh(sim, frequencies);
}

}  // namespace gatterbau
