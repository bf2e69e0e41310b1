/*
 * Builds a fixed-size dialog that tells the user how to get a plan onto a LOGO! device, with one
 * page for each of three ways and one page visible at a time. The display page is a checklist:
 * LogoEingabe::erstellen turns the plan into warnings and titled sections of steps, and
 * baueSchritte turns these into widgets. A running index across the sections ties a row to its
 * entry in erledigt_, the set of ticked steps. A click changes only that set, and zeigeHaken then
 * brings the rows and the progress text into line with it. A new plan rebuilds the rows only if
 * its instructions differ.
 */
#include "panels/logo_sheet.hpp"

#include <algorithm>
#include <vector>
#include <numeric>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "panels/panel_style.hpp"
#include "theme/theme.hpp"
#include "widgets/dialogs.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

constexpr DynColor kGruen = Theme::dyn(0x30D158, 0x28A745);
constexpr DynColor kOrange = Theme::dyn(0xFF9F0A, 0xE07800);
// A step with a message text of megabytes, or a section titled by such a comment, would stall
// every layout pass; the device holds a few dozen characters, and the saved text keeps the whole.
constexpr qsizetype kGezeigt = 2000;

// The length comes from the view, so the text needs no terminating zero; the bytes must be UTF-8.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The comparison of lengths tells whether anything was cut off, and only then is an ellipsis
// added. A text that comes back from forMeasuring at full length is shown unchanged.
QString gekuerzt(const QString& text) {
    const QString shown = panel_style::forMeasuring(text, kGezeigt);
    return shown.size() < text.size() ? shown + QChar(0x2026) : shown;
}

// Leading alignment follows the layout direction, and top alignment keeps the first line level
// with the icon or number beside it when the text wraps. The parent owns the label.
QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = widget_style::plainLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // After the policy: word wrap adds the height-for-width that a new policy would drop.
    label->setWordWrap(true);
    return label;
}

QFont headline(const QWidget* w) { return panel_style::font(w, panel_style::headlineSize, QFont::DemiBold); }
QFont body(const QWidget* w) { return panel_style::font(w, panel_style::headlineSize); }

// A themed icon in one colour, as a label.
QLabel* symbol(const QString& name, widget_style::Tone farbe, int groesse, QWidget* parent) {
    auto* label = new QLabel(parent);
    widget_style::showIcon(label, name, groesse, std::move(farbe));
    label->setFixedSize(groesse, groesse);
    return label;
}

// A filled triangle with an exclamation mark cut out: the theme's warning icons lose the mark
// when drawn in one colour.
class Warnzeichen final : public QWidget {
public:
    // The fixed size matches the 14 by 14 coordinates used for the triangle in paintEvent; change
    // both together.
    explicit Warnzeichen(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor orange = kOrange;
        QPainter target(this);
        // The colour is part of the cache key, so a changed orange leads to a fresh picture
        // instead of the one drawn before.
        panel_style::paintCached(target, size(), QStringLiteral("logo-warnung:%1").arg(orange.rgba()), [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath dreieck;
            dreieck.moveTo(7, 1);
            dreieck.lineTo(13.5, 13);
            dreieck.lineTo(0.5, 13);
            dreieck.closeSubpath();
            QPainterPath zeichen;
            // Both bars are centred on x = 7, below the tip of the triangle: 6.1 plus half of 1.8.
            // The stroke runs from y = 4.6 to 9.2 and the dot from 10.2 to 11.9, which leaves a
            // gap of 1 between them and keeps both above the base at 13.
            zeichen.addRect(QRectF(6.1, 4.6, 1.8, 4.6));
            zeichen.addRect(QRectF(6.1, 10.2, 1.8, 1.7));
            // Subtracting the mark leaves a real hole, so whatever lies behind the widget shows
            // through and no background colour has to be known here.
            p.fillPath(dreieck.subtracted(zeichen), orange);
        });
    }
};

// A warning above the checklist: orange triangle and orange text.
QWidget* warnZeile(const QString& text, QWidget* parent) {
    auto* zeile = new QWidget(parent);
    auto* layout = panel_style::boxLayout<QHBoxLayout>(zeile, 0, 6);
    layout->addWidget(new Warnzeichen(zeile), 0, Qt::AlignTop);
    QLabel* label = textLabel(text, panel_style::callout(zeile), zeile);
    widget_style::setTextColour(label, kOrange);
    layout->addWidget(label, 1);
    return zeile;
}

// An information box: a symbol and a callout text on a faint rounded ground.
class InfoKasten final : public QWidget {
public:
    InfoKasten(const QString& text, QWidget* parent) : QWidget(parent) {
        auto* layout = panel_style::boxLayout<QHBoxLayout>(this, 12, 6);
        layout->addWidget(symbol(QStringLiteral("help-about"), widget_style::secondaryText, 14, this), 0,
                          Qt::AlignTop);
        QLabel* label = textLabel(text, panel_style::callout(this), this);
        widget_style::makeSecondary(label);
        layout->addWidget(label, 1);
    }

protected:
    // The parent paints before its children, so the rounded ground lies beneath the symbol and the
    // text. The palette is read at each paint, which lets the ground follow a palette change.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(panel_style::secondary(palette(), 0.1));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// The tick of a row: a green filled check mark when done, else a grey ring.
class Haken final : public QWidget {
public:
    explicit Haken(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        // Lets a press on the tick reach the row beneath it, which is the button that handles the
        // click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // An unchanged state returns early, because zeigeHaken calls this through the rows for the
    // whole list after a single click.
    void setDone(bool done) {
        if (done == done_) return;
        done_ = done;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor gruen = kGruen;
        const QColor grau = panel_style::secondary(palette());
        // State and both colours go into the key, since one cache serves all ticks: a done and an
        // open one must not share a picture.
        const QString key = QStringLiteral("logo-haken:%1:%2:%3").arg(done_).arg(gruen.rgba()).arg(grau.rgba());
        QPainter target(this);
        panel_style::paintCached(target, size(), key, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF kreis(1.5, 1.5, 15, 15);
            if (!done_) {
                p.setPen(QPen(grau, 1.3));
                p.drawEllipse(kreis);
                return;
            }
            p.setPen(Qt::NoPen);
            p.setBrush(gruen);
            // The filled disc is 16 wide instead of 15, to make up for the missing outline: the
            // ring's pen of width 1.3 reaches about 0.65 beyond its circle, so both states look
            // about equally large.
            p.drawEllipse(kreis.adjusted(-0.5, -0.5, 0.5, 0.5));
            QPainterPath haken;
            haken.moveTo(5.3, 9.2);
            haken.lineTo(8.0, 11.8);
            haken.lineTo(12.8, 6.4);
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(haken);
        });
    }

private:
    bool done_ = false;
};

}  // namespace

// One step of the checklist; the whole row, gaps included, ticks and unticks it.
class SchrittZeile final : public QAbstractButton {
public:
    // The index counts from zero across all sections, while the label shows it plus one: index 0
    // reads "1.". The row starts unticked, and baueSchritte sets the real state afterwards through
    // zeigeHaken.
    SchrittZeile(std::int64_t index, const QString& text, QWidget* parent) : QAbstractButton(parent), index_(index) {
        setObjectName(QStringLiteral("schritt"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* layout = panel_style::boxLayout<QHBoxLayout>(this, 0, 10);
        haken_ = new Haken(this);
        layout->addWidget(haken_, 0, Qt::AlignTop);
        nummer_ = widget_style::plainLabel(panel_style::wholeNumber(index + 1) + QLatin1Char('.'), this);
        // DejaVu Sans has digits of one width, so the numbers line up without a monospaced face.
        nummer_->setFont(body(this));
        nummer_->setObjectName(QStringLiteral("nummer"));
        nummer_->setFixedWidth(30);
        nummer_->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
        widget_style::makeSecondary(nummer_);
        layout->addWidget(nummer_, 0, Qt::AlignTop);
        text_ = textLabel(gekuerzt(text), body(this), this);
        text_->setObjectName(QStringLiteral("text"));
        layout->addWidget(text_, 1);
        // Without this the labels, which cover most of the row, would be the widgets under the
        // mouse instead of the button.
        for (QLabel* label : {nummer_, text_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
        zeige();
    }

    std::int64_t index() const { return index_; }

    void setDone(bool done) {
        if (done == done_) return;
        done_ = done;
        zeige();
    }

protected:
    // QAbstractButton leaves painting to its subclass. The labels and the tick draw themselves, so
    // only the keyboard focus frame remains; the inset of 0.5 puts the one-pixel pen on pixel
    // centres and keeps it inside the widget.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    // Brings tick, strike-through and text colour into line with done_. The font is taken from the
    // label and only its strike-out flag changes, so size and weight stay as they were.
    void zeige() {
        haken_->setDone(done_);
        QFont f = text_->font();
        f.setStrikeOut(done_);
        text_->setFont(f);
        if (done_) widget_style::makeSecondary(text_);
        else text_->setPalette(QPalette());  // back to the inherited text colour
    }

    std::int64_t index_;
    bool done_ = false;
    Haken* haken_ = nullptr;
    QLabel* nummer_ = nullptr;
    QLabel* text_ = nullptr;
};

// These strings serve both as captions of the picker and as the values wegAus reads back, so
// rewording one changes both.
std::string_view LogoSheet::rawValue(Weg weg) {
    switch (weg) {
    case Weg::display: return "Am Display";
    case Weg::karte: return "SD-Karte";
    case Weg::lan: return "LAN / WLAN";
    }
    // Reached only if weg holds a value outside the three cases.
    return "Am Display";
}

// The reverse of rawValue, found by comparing with each case in turn. The match is exact:
// "SD-Karte" gives Weg::karte, while "sd-karte" gives nullopt.
std::optional<LogoSheet::Weg> LogoSheet::wegAus(std::string_view raw) {
    for (Weg weg : wegFaelle)
        if (rawValue(weg) == raw) return weg;
    return std::nullopt;
}

// The instructions are made from the member diagram_, because the parameter has already been moved
// from. This relies on diagram_ being declared before anleitung_ in the class, as members are
// initialised in that order. The dialogs object is kept by reference and must outlive the sheet.
LogoSheet::LogoSheet(Diagram diagram, std::string name, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), diagram_(std::move(diagram)), name_(std::move(name)), dialogs_(dialogs),
      anleitung_(LogoEingabe::erstellen(diagram_)) {
    setWindowTitle(QStringLiteral("Auf LOGO! übertragen"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(720, 640);

    auto* spalte = panel_style::boxLayout<QVBoxLayout>(this, 0, 0);

    // Header
    auto* kopf = new QWidget(this);
    auto* kopfZeile = panel_style::boxLayout<QHBoxLayout>(kopf, 20, 8);
    auto* titelSpalte = new QVBoxLayout;
    titelSpalte->setSpacing(2);
    QLabel* titel = widget_style::plainLabel(QStringLiteral("Auf LOGO! übertragen"), kopf);
    titel->setObjectName(QStringLiteral("titel"));
    titel->setFont(panel_style::font(titel, panel_style::title2Size, QFont::DemiBold));
    titelSpalte->addWidget(titel);
    untertitel_ = widget_style::plainLabel(QString(), kopf);
    untertitel_->setObjectName(QStringLiteral("untertitel"));
    untertitel_->setFont(panel_style::callout(untertitel_));
    widget_style::makeSecondary(untertitel_);
    titelSpalte->addWidget(untertitel_);
    kopfZeile->addLayout(titelSpalte);
    kopfZeile->addStretch(1);

    auto* picker = new QWidget(kopf);
    picker->setFixedWidth(360);
    // Icons are matched to wegFaelle by position, so both must keep the same order, and wegFaelle
    // may not have more entries than there are icons.
    static constexpr std::array<const char*, 3> kSymbole{"input-keyboard", "media-flash-sd-mmc", "network-wired"};
    std::vector<panel_style::Segment> segmente;
    for (std::size_t i = 0; i < wegFaelle.size(); ++i)
        segmente.push_back({qtext(rawValue(wegFaelle[i])), QString::fromLatin1(kSymbole[i])});
    const std::vector<QToolButton*> knoepfe = panel_style::segmentedPicker(
        picker, QStringLiteral("Weg"), segmente, [this](std::size_t i) { setWeg(wegFaelle[i]); });
    // The buttons arrive in segment order, so wegKnoepfe_[i] belongs to wegFaelle[i]; zeigeWeg
    // depends on that.
    std::copy(knoepfe.begin(), knoepfe.end(), wegKnoepfe_.begin());
    kopfZeile->addWidget(picker, 0, Qt::AlignVCenter);
    spalte->addWidget(kopf);
    spalte->addWidget(panel_style::separator(Qt::Horizontal, this));

    // Content: one page per way, all in one column that scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so long texts wrap. With the horizontal scroll
    // bar switched off, wider content would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inhalt = new QWidget(scroll);
    auto* inhaltSpalte = panel_style::boxLayout<QVBoxLayout>(inhalt, 20, 0);
    // All pages share one column; hidden ones take no room in it, and the stretch after them holds
    // the visible page at the top.
    for (QWidget*& seite : seiten_) {
        seite = new QWidget(inhalt);
        inhaltSpalte->addWidget(seite);
    }
    inhaltSpalte->addStretch(1);
    scroll->setWidget(inhalt);
    spalte->addWidget(scroll, 1);

    // Pages are filled by position: 0 holds the checklist, 1 the card text and 2 the network text.
    // zeigeWeg shows seiten_[i] for wegFaelle[i], so a reordered wegFaelle would put the wrong
    // page under a button. This column stays empty until baueSchritte runs.
    schritteSpalte_ = panel_style::boxLayout<QVBoxLayout>(seiten_[0], 0, 18);

    auto* karte = panel_style::boxLayout<QVBoxLayout>(seiten_[1], 0, 18);
    auto* lan = panel_style::boxLayout<QVBoxLayout>(seiten_[2], 0, 18);
    const auto liste = [this](QWidget* parent, std::initializer_list<const char*> zeilen) {
        auto* block = new QWidget(parent);
        auto* layout = panel_style::boxLayout<QVBoxLayout>(block, 0, 6);
        for (const char* zeile : zeilen) layout->addWidget(textLabel(QString::fromUtf8(zeile), body(this), block));
        return block;
    };
    karte->addWidget(new InfoKasten(
        QStringLiteral("Die LOGO! schreibt Programme selbst auf die microSD-Karte (FAT32) – das Dateiformat ist von "
                       "Siemens nicht offengelegt, darum kann Gatterbau die Karte nicht direkt beschreiben."),
        seiten_[1]));
    karte->addWidget(textLabel(QStringLiteral("So kommt dein Plan per Karte auf beliebig viele LOGO!:"), headline(this),
                               seiten_[1]));
    karte->addWidget(liste(seiten_[1], {"1. Plan einmal am Display eingeben (Reiter „Am Display“).",
                                        "2. Karte einstecken, Programmiermodus: Hauptmenü „Card“ ▸ „Save Prog -> Card“ ▸ OK.",
                                        "3. Karte in die nächste LOGO! stecken: „Card“ ▸ „Load Prog <- Card“ ▸ OK.",
                                        "4. Optional „Copy Protect“: Programm läuft nur mit gesteckter Karte."}));
    karte->addWidget(new InfoKasten(QStringLiteral("Alternativ: LOGO!Soft Comfort öffnet keine Gatterbau-Dateien – dort "
                                                   "müsste der Plan neu gezeichnet werden."),
                                    seiten_[1]));

    lan->addWidget(new InfoKasten(
        QStringLiteral("Der Programm-Download über LAN/WLAN läuft bei der LOGO! 8 über ein verschlüsseltes "
                       "Siemens-Protokoll (Port 10005), das nicht offengelegt ist. Gatterbau kann es deshalb nicht sprechen."),
        seiten_[2]));
    lan->addWidget(textLabel(QStringLiteral("Was geht:"), headline(this), seiten_[2]));
    lan->addWidget(liste(
        seiten_[2],
        {"• Am Display eingeben (Reiter „Am Display“) – dauert je Block etwa eine halbe Minute.",
         "• LOGO!Soft Comfort (Siemens, auch für den Mac) lädt Programme per LAN; dort den Plan nachzeichnen und "
         "„Übertragen ▸ PC → LOGO!“.",
         "• WLAN: die LOGO! hat nur Ethernet – über einen WLAN-Client-Adapter oder Router ins gleiche Netz bringen, "
         "dann wie LAN.",
         "• Online beobachten und Merker setzen: Datei › LOGO! online (Strg+Alt+O) – über Modbus TCP (ab LOGO! 8.FS4, "
         "Modbus in LOGO!Soft freigegeben). Ohne Gerät: „Simulierte LOGO!“."}));

    spalte->addWidget(panel_style::separator(Qt::Horizontal, this));

    // Bottom bar
    auto* unten = new QHBoxLayout;
    unten->setContentsMargins(16, 16, 16, 16);
    spalte->addLayout(unten);
    fortschritt_ = widget_style::plainLabel(QString(), this);
    fortschritt_->setObjectName(QStringLiteral("fortschritt"));
    fortschritt_->setFont(panel_style::callout(fortschritt_));
    widget_style::makeSecondary(fortschritt_);
    unten->addWidget(fortschritt_);
    unten->addStretch(1);
    sichern_ = new QPushButton(QStringLiteral("Als Text sichern …"), this);
    // Push buttons in a QDialog are auto-default and take over the Enter key while focused;
    // switching that off here leaves Enter to "Fertig".
    sichern_->setAutoDefault(false);
    connect(sichern_, &QPushButton::clicked, this, &LogoSheet::sichern);
    unten->addWidget(sichern_);
    auto* fertig = new QPushButton(QStringLiteral("Fertig"), this);
    fertig->setDefault(true);
    connect(fertig, &QPushButton::clicked, this, &QDialog::accept);
    unten->addWidget(fertig);

    // These calls come last because they fill widgets created above: the step column, the
    // subtitle, the progress label, the picker buttons and the pages.
    baueSchritte();
    zeigeKopf();
    zeigeWeg();
}

// The plan is replaced even when the instructions turn out equal, since sichern reads the title
// from it. Equal instructions keep the existing rows, which spares a rebuild for edits that do not
// affect the steps.
void LogoSheet::setDiagram(Diagram diagram) {
    diagram_ = std::move(diagram);
    LogoEingabe::Anleitung anleitung = LogoEingabe::erstellen(diagram_);
    if (anleitung == anleitung_) return;
    anleitung_ = std::move(anleitung);
    baueSchritte();
    zeigeKopf();
}

void LogoSheet::setName(std::string name) {
    name_ = std::move(name);
    zeigeKopf();
}

void LogoSheet::setWeg(Weg weg) {
    weg_ = weg;
    zeigeWeg();
}

// Adds up the steps of all sections: sections with 3, 0 and 4 steps give 7. The 64-bit start value
// matters, because accumulate sums in the type of that value.
std::int64_t LogoSheet::total() const {
    return std::accumulate(anleitung_.abschnitte.begin(), anleitung_.abschnitte.end(), std::int64_t{0},
                           [](std::int64_t summe, const LogoEingabe::Abschnitt& abschnitt) {
                               return summe + static_cast<std::int64_t>(abschnitt.schritte.size());
                           });
}

QString LogoSheet::fortschritt() const {
    return panel_style::wholeNumber(static_cast<std::int64_t>(erledigt_.size())) + QStringLiteral(" von ") + panel_style::wholeNumber(total()) +
           QStringLiteral(" Schritten erledigt");
}

// The file is named after name_, while sichern prefers the plan's own title for the text. With the
// name "Pumpe" and the title "Garten", the suggested file is "Pumpe – LOGO!-Eingabe.txt" and the
// text gets "Garten".
QString LogoSheet::dateiName() const { return QString::fromStdString(name_) + QStringLiteral(" – LOGO!-Eingabe.txt"); }

void LogoSheet::sichern() {
    const std::string& titel = diagram_.title.empty() ? name_ : diagram_.title;
    saveBytes(dialogs_, this, QStringLiteral("Als Text sichern"), dateiName(), QStringLiteral("Textdatei (*.txt)"),
              LogoEingabe::markdown(anleitung_, titel));
}

// erase returns how many entries it removed. 0 means the step was not ticked, so it is inserted;
// otherwise the erase itself has already unticked it.
void LogoSheet::umschalten(std::int64_t index) {
    if (!erledigt_.erase(index)) erledigt_.insert(index);
    zeigeHaken();
}

void LogoSheet::baueSchritte() {
    // A new plan gets new rows; the ticks stay with their indexes.
    while (QLayoutItem* item = schritteSpalte_->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so both are deleted here. Deleting
        // a block takes its step rows with it, which leaves the pointers in zeilen_ dangling until
        // the clear below; nothing may use them in between.
        delete item->widget();
        delete item;
    }
    zeilen_.clear();
    QWidget* seite = seiten_[0];
    // The block is made only when there are warnings, as an empty one would still add the column's
    // spacing of 18 above the first section.
    if (!anleitung_.warnungen.empty()) {
        auto* block = new QWidget(seite);
        auto* layout = panel_style::boxLayout<QVBoxLayout>(block, 0, 6);
        for (const std::string& warnung : anleitung_.warnungen) layout->addWidget(warnZeile(gekuerzt(QString::fromStdString(warnung)), block));
        schritteSpalte_->addWidget(block);
    }
    // The count runs on across sections: with sections of 3 and 2 steps, the second one holds
    // indexes 3 and 4, shown as "4." and "5.".
    std::int64_t index = 0;
    for (const LogoEingabe::Abschnitt& abschnitt : anleitung_.abschnitte) {
        auto* block = new QWidget(seite);
        auto* layout = panel_style::boxLayout<QVBoxLayout>(block, 0, 6);
        layout->addWidget(textLabel(gekuerzt(QString::fromStdString(abschnitt.titel)), headline(this), block));
        for (const LogoEingabe::Schritt& schritt : abschnitt.schritte) {
            auto* zeile = new SchrittZeile(index, QString::fromStdString(LogoEingabe::text(schritt)), block);
            // The index is captured by value. A reference would refer to the running counter, a
            // local variable that is gone by the time of a click.
            connect(zeile, &QAbstractButton::clicked, this, [this, index] { umschalten(index); });
            layout->addWidget(zeile);
            zeilen_.push_back(zeile);
            ++index;
        }
        schritteSpalte_->addWidget(block);
    }
    zeigeHaken();
}

// Sets every row from erledigt_, so it serves a single click as well as freshly built rows. Rows
// whose state is unchanged return at once.
void LogoSheet::zeigeHaken() {
    for (SchrittZeile* zeile : zeilen_) zeile->setDone(erledigt_.contains(zeile->index()));
    panel_style::setTextIfChanged(fortschritt_, fortschritt());
}

// Refreshes the progress text as well, because its total depends on the plan. The block count is
// the number of entries in nummern, not the number of steps.
void LogoSheet::zeigeKopf() {
    panel_style::setTextIfChanged(untertitel_, QString::fromStdString(name_) + QStringLiteral(" · ") +
                                                   panel_style::wholeNumber(static_cast<std::int64_t>(anleitung_.nummern.size())) +
                                                   QStringLiteral(" Funktionsblöcke"));
    panel_style::setTextIfChanged(fortschritt_, fortschritt());
}

// Button and page are set from the same comparison, so they cannot disagree. setWeg needs this
// call after a change in code too, when no button was pressed.
void LogoSheet::zeigeWeg() {
    for (std::size_t i = 0; i < wegFaelle.size(); ++i) {
        const bool an = wegFaelle[i] == weg_;
        wegKnoepfe_[i]->setChecked(an);
        seiten_[i]->setVisible(an);
    }
    // The progress text stays visible on the card page, whose first step is to enter the plan at
    // the display; only the network page hides it.
    fortschritt_->setVisible(weg_ != Weg::lan);
}

}  // namespace gatterbau
