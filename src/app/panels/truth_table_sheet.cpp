/*
 * Computes a plan's truth table in the background and shows it in a dialog. The first showEvent()
 * starts a TruthTableJob, whose callbacks move the progress bar and finally deliver a table or an
 * error to setErgebnis(). zeigeZustand() then picks the page and the visible controls from what
 * has arrived. After that, setMoment() and setFilter() are the ways the view changes: the strip,
 * the arrow buttons and the shortcuts lead to the first, the picker to the second. Two
 * hand-painted widgets, the progress bar and the strip of instants, come first.
 */
#include "panels/truth_table_sheet.hpp"

#include <algorithm>
#include <vector>
#include <functional>
#include <set>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "model/format.hpp"
#include "panels/panel_style.hpp"
#include "panels/truth_table_job.hpp"
#include "panels/truth_table_view.hpp"
#include "util/number_text.hpp"
#include "widgets/dialogs.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

// A determinate bar drawn by hand: every style shows it the same, Fusion's included.
class ProgressLine final : public QWidget {
public:
    explicit ProgressLine(QWidget* parent) : QWidget(parent) { setFixedSize(260, 6); }

    void setValue(double value) {
        value = std::clamp(value, 0.0, 1.0);
        // Progress reports that do not change the value cause no repaint.
        if (value == value_) return;
        value_ = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF bahn = QRectF(rect());
        const double radius = bahn.height() / 2;
        p.setBrush(panel_style::secondary(palette(), 0.2));
        p.drawRoundedRect(bahn, radius, radius);
        // At zero only the track is drawn, because the minimum width below would show a dot for no
        // progress.
        if (value_ <= 0) return;
        p.setBrush(palette().color(QPalette::Highlight));
        // The fill is never narrower than it is high, which keeps its ends round: 1 % of 260
        // pixels would be 2.6 wide, so 6 is drawn instead.
        p.drawRoundedRect(QRectF(bahn.topLeft(), QSizeF(std::max(bahn.height(), bahn.width() * value_), bahn.height())),
                          radius, radius);
    }

private:
    double value_ = 0;
};

// The capsules of the instants in one painted strip that scrolls sideways: a table that changes
// every tenth of a second for an hour has tens of thousands of them.
class MomentLeiste final : public QWidget {
public:
    // Called with the index of a clicked capsule. The click itself changes no selection here; the
    // owner answers by calling setGewaehlt().
    std::function<void(std::size_t)> gewaehlt;

    explicit MomentLeiste(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(schrift()).height() + 2 * kVorne);
    }

    void setTexte(QStringList texte) {
        texte_ = std::move(texte);
        links_.clear();
        const QFontMetrics mass(schrift());
        int x = 0;
        // links_ holds the left edge of each capsule in strip coordinates, unscrolled, plus one
        // closing entry. Texts 40 and 60 wide give 0, 66 and 152: each adds 2 * 10 of padding and
        // a gap of 6. Capsule i therefore spans links_[i] to links_[i + 1] - kAbstand, here 0 to
        // 60 and 66 to 146. No texts leave the single entry 0.
        for (const QString& text : texte_) {
            links_.push_back(x);
            x += mass.horizontalAdvance(text) + 2 * kSeite + kAbstand;
        }
        links_.push_back(x);  // one past the last, as if followed by a capsule
        versatz_ = 0;
        update();
    }

    void setGewaehlt(std::size_t index) {
        gewaehlt_ = index;
        // Keep the chosen capsule in sight.
        if (index + 1 < links_.size()) {
            // The test above guarantees the entry after index, from which the right edge is
            // derived. An index beyond the texts is stored but scrolls nothing.
            const int links = links_[index];
            const int rechts = links_[index + 1] - kAbstand;
            // Scrolls no further than needed. With a width of 100 and an offset of 0, a capsule
            // from 66 to 146 ends out of sight, so the offset becomes 46; a capsule that is
            // already fully visible leaves it alone.
            if (links < versatz_) versatz_ = links;
            else if (rechts > versatz_ + width()) versatz_ = rechts - width();
            versatz_ = std::clamp(versatz_, 0, maxVersatz());
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(schrift());
        const QColor akzent = palette().color(QPalette::Highlight);
        const QColor grund = panel_style::secondary(palette(), 0.12);
        const QColor text = palette().color(QPalette::WindowText);
        // Finds the first capsule that starts beyond the offset; the one before it is the leftmost
        // still in view, perhaps cut off. With starts 0, 66 and 152 and an offset of 70 the search
        // stops at 152, so painting begins with capsule 1. The loop ends at the right edge, so the
        // cost depends on the visible capsules and not on the length of the table.
        const auto erste = std::upper_bound(links_.begin(), links_.end(), versatz_);
        std::size_t i = erste == links_.begin() ? 0 : static_cast<std::size_t>(erste - links_.begin() - 1);
        for (; i < static_cast<std::size_t>(texte_.size()) && links_[i] - versatz_ < width(); ++i) {
            const QRectF kapsel(links_[i] - versatz_, 0, links_[i + 1] - links_[i] - kAbstand, height());
            const bool an = i == gewaehlt_;
            p.setPen(Qt::NoPen);
            p.setBrush(an ? akzent : grund);
            p.drawRoundedRect(kapsel, kapsel.height() / 2, kapsel.height() / 2);
            p.setPen(an ? QColor(Qt::white) : text);
            p.drawText(kapsel, Qt::AlignCenter, texte_[static_cast<qsizetype>(i)]);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Adds the scroll offset to get from widget to strip coordinates, in which links_ is kept.
        const int x = static_cast<int>(event->position().x()) + versatz_;
        const auto nach = std::upper_bound(links_.begin(), links_.end(), x);
        // Leaves out an empty strip, positions before the first capsule and those past the closing
        // entry, which has no capsule of its own.
        if (nach == links_.begin() || nach == links_.end()) return;
        const auto index = static_cast<std::size_t>(nach - links_.begin() - 1);
        // The gap after a capsule belongs to none: with a capsule from 0 to 60 and the next at 66,
        // a click at 62 does nothing.
        if (x < *nach - kAbstand && gewaehlt) gewaehlt(index);
    }

    void wheelEvent(QWheelEvent* event) override {
        // Touchpads report pixels, which are used as they are. A plain wheel reports angles, where
        // a usual notch of 120 becomes 60 pixels.
        const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
        // Sideways movement wins; without it, vertical turns scroll the strip.
        const int schritt = delta.x() != 0 ? delta.x() : delta.y();
        // Positive deltas, up or left, lead back towards the first instant, hence the subtraction.
        versatz_ = std::clamp(versatz_ - schritt, 0, maxVersatz());
        update();
    }

    // A wider strip has a smaller largest offset; without the clamp it would leave blank space
    // after the last capsule.
    void resizeEvent(QResizeEvent*) override { versatz_ = std::clamp(versatz_, 0, maxVersatz()); }

private:
    static constexpr int kSeite = 10;
    static constexpr int kVorne = 4;
    static constexpr int kAbstand = 6;

    QFont schrift() const { return panel_style::font(this, panel_style::headlineSize); }
    // The closing entry includes the gap after the last capsule, which is taken off so that
    // scrolling ends at the capsule's edge. A strip that fits entirely gives 0.
    int maxVersatz() const { return links_.empty() ? 0 : std::max(0, links_.back() - kAbstand - width()); }

    QStringList texte_;
    std::vector<int> links_;
    std::size_t gewaehlt_ = 0;
    int versatz_ = 0;
};

namespace {

using Filter = WahrheitstabelleSheet::Filter;

// A callout line in the secondary grey.
QLabel* hinweisText(const QString& text, QWidget* parent) {
    QLabel* label = widget_style::plainLabel(text, parent);
    label->setFont(panel_style::callout(label));
    widget_style::makeSecondary(label);
    return label;
}

// An arrow button; its text shows where the icon theme has no such icon.
QToolButton* pfeil(const QString& icon, const QString& text, const QString& hilfe, QWidget* parent) {
    auto* knopf = new QToolButton(parent);
    knopf->setText(text);
    widget_style::showIcon(knopf, icon);
    knopf->setToolTip(hilfe);
    knopf->setAutoRaise(true);
    knopf->setFocusPolicy(Qt::NoFocus);
    return knopf;
}

}  // namespace

// These texts are both the picker's labels and the form filterAus() reads back, so changing one
// changes both.
std::string_view WahrheitstabelleSheet::rawValue(Filter filter) {
    switch (filter) {
    case Filter::alle: return "Alle";
    case Filter::an: return "Ausgang an";
    case Filter::geaendert: return "Geändert";
    }
    return "Alle";
}

// Reverses rawValue() by comparing with the text of each filter; the match is exact, case
// included, and any other text gives no filter.
std::optional<WahrheitstabelleSheet::Filter> WahrheitstabelleSheet::filterAus(std::string_view raw) {
    for (Filter filter : filterFaelle)
        if (rawValue(filter) == raw) return filter;
    return std::nullopt;
}

int WahrheitstabelleSheet::breite(const Diagram& diagram) {
    std::set<std::string> adressen;
    for (const Block& block : diagram.blocks) {
        if (!Wahrheitstabelle::istEingang(block.kind) && !Wahrheitstabelle::istAusgang(block.kind)) continue;
        // A set, so several blocks with the same address count as one column; blocks without an
        // address add none.
        if (std::optional<std::string> adresse = block.address()) adressen.insert(std::move(*adresse));
    }
    const auto breite = static_cast<std::int64_t>(adressen.size()) * TabellenAnsicht::zellenBreite + 109;
    // Without any address the sum is 109 and the sheet takes the lower bound of 760. A plan with
    // many inputs and outputs stops at 1400.
    return static_cast<int>(std::clamp<std::int64_t>(breite, 760, 1400));
}

QString WahrheitstabelleSheet::momentText(const Wahrheitstabelle& tabelle, std::size_t index) {
    // The first instant is the start itself. An index outside the table gets the same text instead
    // of reading past the end.
    if (index == 0 || index >= tabelle.zeitpunkte.size()) return QStringLiteral("sofort");
    return QStringLiteral("nach ") + QString::fromStdString(Format::time(tabelle.zeitpunkte[index]));
}

WahrheitstabelleSheet::WahrheitstabelleSheet(Diagram diagram, std::string name, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), diagram_(std::move(diagram)), name_(std::move(name)), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Wahrheitstabelle"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(breite(diagram_), 720);

    auto* spalte = panel_style::boxLayout<QVBoxLayout>(this, 0, 0);

    // Header
    auto* kopf = new QWidget(this);
    auto* kopfSpalte = panel_style::boxLayout<QVBoxLayout>(kopf, 20, 2);
    auto* titel = widget_style::plainLabel(QStringLiteral("Wahrheitstabelle"), kopf);
    titel->setFont(panel_style::font(titel, panel_style::title2Size, QFont::DemiBold));
    kopfSpalte->addWidget(titel);
    untertitel_ = hinweisText(QString(), kopf);
    untertitel_->setObjectName(QStringLiteral("untertitel"));
    kopfSpalte->addWidget(untertitel_);
    spalte->addWidget(kopf);
    spalte->addWidget(panel_style::separator(Qt::Horizontal, this));

    // zeigeZustand() selects these pages by number, so they must be added in this order: computing
    // 0, failure 1, table 2.
    inhalt_ = new QStackedWidget(this);
    spalte->addWidget(inhalt_, 1);

    // Computing
    auto* rechnet = new QWidget(inhalt_);
    auto* rechnetSpalte = new QVBoxLayout(rechnet);
    rechnetSpalte->setSpacing(10);
    rechnetSpalte->addStretch(1);
    balken_ = new ProgressLine(rechnet);
    rechnetSpalte->addWidget(balken_, 0, Qt::AlignHCenter);
    rechnetSpalte->addWidget(hinweisText(QStringLiteral("Simuliere alle Eingangskombinationen …"), rechnet), 0,
                             Qt::AlignHCenter);
    rechnetSpalte->addStretch(1);
    inhalt_->addWidget(rechnet);

    // Failure
    fehlerAnsicht_ = new LeerAnsicht(QStringLiteral("table"), inhalt_);
    inhalt_->addWidget(fehlerAnsicht_);

    // Table
    auto* tafel = new QWidget(inhalt_);
    auto* tafelSpalte = panel_style::boxLayout<QVBoxLayout>(tafel, 0, 0);
    auto* leiste = new QWidget(tafel);
    auto* leisteZeile = panel_style::boxLayout<QHBoxLayout>(leiste, 0, 10);
    leisteZeile->setContentsMargins(20, 12, 20, 12);
    zurueck_ = pfeil(QStringLiteral("go-previous"), QStringLiteral("◀"), QStringLiteral("Vorheriger Zeitpunkt (←)"), leiste);
    leisteZeile->addWidget(zurueck_);
    momente_ = new MomentLeiste(leiste);
    // Goes through setMoment() like the arrows do, so strip, arrow buttons and table change
    // together.
    momente_->gewaehlt = [this](std::size_t index) { setMoment(static_cast<std::int64_t>(index)); };
    leisteZeile->addWidget(momente_, 1);
    weiter_ = pfeil(QStringLiteral("go-next"), QStringLiteral("▶"), QStringLiteral("Nächster Zeitpunkt (→)"), leiste);
    leisteZeile->addWidget(weiter_);
    immerHinweis_ = hinweisText(QStringLiteral("Keine Zeiten oder Speicher – die Tabelle gilt immer."), leiste);
    leisteZeile->addWidget(immerHinweis_);
    tafelSpalte->addWidget(leiste);
    tafelSpalte->addWidget(panel_style::separator(Qt::Horizontal, tafel));
    ansicht_ = new TabellenAnsicht(tafel);
    tafelSpalte->addWidget(ansicht_, 1);
    inhalt_->addWidget(tafel);
    connect(zurueck_, &QToolButton::clicked, this, [this] { setMoment(moment_ - 1); });
    connect(weiter_, &QToolButton::clicked, this, [this] { setMoment(moment_ + 1); });
    // The arrow keys act only while their button does: a disabled button ignores click().
    connect(new QShortcut(Qt::Key_Left, this), &QShortcut::activated, zurueck_, &QToolButton::click);
    connect(new QShortcut(Qt::Key_Right, this), &QShortcut::activated, weiter_, &QToolButton::click);

    spalte->addWidget(panel_style::separator(Qt::Horizontal, this));

    // Bottom bar
    auto* unten = new QHBoxLayout;
    unten->setContentsMargins(16, 16, 16, 16);
    spalte->addLayout(unten);
    filterGruppe_ = new QWidget(this);
    filterGruppe_->setFixedWidth(260);
    std::vector<panel_style::Segment> segmente;
    // Segment, button and filter share one index into filterFaelle: the click handler and
    // filterKnoepfe_ both rely on it.
    for (const Filter fall : filterFaelle) segmente.push_back({QString::fromUtf8(rawValue(fall)), {}});
    const std::vector<QToolButton*> knoepfe =
        panel_style::segmentedPicker(filterGruppe_, QStringLiteral("Zeilen"), segmente,
                                     [this](std::size_t i) { setFilter(filterFaelle[i]); });
    for (std::size_t i = 0; i < knoepfe.size(); ++i) {
        filterKnoepfe_[i] = knoepfe[i];
        // The picker checks nothing by itself at the start, so the button for the initial filter
        // is set here.
        knoepfe[i]->setChecked(filterFaelle[i] == filter_);
    }
    unten->addWidget(filterGruppe_);
    unten->addStretch(1);
    sichern_ = new QPushButton(QStringLiteral("Als CSV sichern …"), this);
    // Keeps Return for the default button below, even while this one has the focus.
    sichern_->setAutoDefault(false);
    connect(sichern_, &QPushButton::clicked, this, &WahrheitstabelleSheet::sichern);
    unten->addWidget(sichern_);
    fertig_ = new QPushButton(QStringLiteral("Fertig"), this);
    fertig_->setDefault(true);
    connect(fertig_, &QPushButton::clicked, this, &QDialog::accept);
    unten->addWidget(fertig_);

    // Last, since it needs the pages, the picker, the save button and the subtitle. With neither
    // table nor error yet, it shows the computing page and hides the filter and save controls.
    zeigeZustand();
}

WahrheitstabelleSheet::~WahrheitstabelleSheet() {
    // Before any member goes: from here on nothing of the computation reaches this sheet.
    job_.reset();
}

void WahrheitstabelleSheet::setDiagram(Diagram diagram) {
    // Replaces the plan and fits the width, but starts no computation. starten() hands the plan to
    // the job, so a plan set before the first show is the one computed.
    diagram_ = std::move(diagram);
    setFixedSize(breite(diagram_), 720);
}

void WahrheitstabelleSheet::setName(std::string name) {
    name_ = std::move(name);
    // The subtitle is rebuilt as a whole, since the name is followed by the table's counts once
    // there is a table.
    panel_style::setTextIfChanged(untertitel_, untertitel());
}

void WahrheitstabelleSheet::setMoment(std::int64_t moment) {
    if (!tabelle_) return;
    // Callers may ask for one step too far, as the arrows do with moment_ - 1 and moment_ + 1; the
    // value passes through here before it is compared or stored.
    moment = gehaltenerMoment(*tabelle_, moment);
    if (moment == moment_) return;
    moment_ = moment;
    zeigeMoment();
}

void WahrheitstabelleSheet::setFilter(Filter filter) {
    filter_ = filter;
    // Sets every button, so a call from code moves the picker just as a click does. Before the
    // table has arrived the choice is kept in filter_, which setErgebnis() hands to the view.
    for (std::size_t i = 0; i < filterFaelle.size(); ++i) filterKnoepfe_[i]->setChecked(filterFaelle[i] == filter);
    ansicht_->setFilter(filter);
}

QString WahrheitstabelleSheet::untertitel() const {
    const QString name = QString::fromStdString(name_);
    if (!tabelle_) return name;
    return name + QStringLiteral(" · ") + panel_style::wholeNumber(static_cast<std::int64_t>(tabelle_->eingaenge.size())) +
           QStringLiteral(" Eingänge · ") + panel_style::wholeNumber(static_cast<std::int64_t>(tabelle_->zeilen.size())) +
           QStringLiteral(" Kombinationen · jede ab Netz-Ein gehalten");
}

void WahrheitstabelleSheet::sichern() {
    // The button is hidden until there is a table; this covers direct calls.
    if (!tabelle_) return;
    // csv() is given neither filter nor instant, so the file does not depend on what the view
    // shows at the moment.
    saveBytes(dialogs_, this, QStringLiteral("Als CSV sichern"), QString::fromStdString(name_ + " – Wahrheitstabelle.csv"),
              QStringLiteral("CSV-Datei (*.csv)"), tabelle_->csv());
}

void WahrheitstabelleSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The job object is kept after it has finished, so hiding the sheet and showing it again does
    // not compute a second time. Starting here rather than in the constructor means a sheet that
    // is never shown computes nothing.
    if (!job_) starten();
}

void WahrheitstabelleSheet::starten() {
    // Both callbacks capture this. That holds because they run on this sheet's thread and the
    // destructor drops the job before the members they use are destroyed.
    job_ = std::make_unique<TruthTableJob>(
        diagram_, threads_, this, [this](double anteil) { setFortschritt(anteil); },
        [this](TruthTableJob::Ergebnis ergebnis) { setErgebnis(std::move(ergebnis)); });
}

void WahrheitstabelleSheet::setFortschritt(double anteil) {
    fortschritt_ = anteil;
    balken_->setValue(anteil);
}

void WahrheitstabelleSheet::setErgebnis(TruthTableJob::Ergebnis ergebnis) {
    if (auto* tabelle = std::get_if<Wahrheitstabelle>(&ergebnis)) {
        // The table is moved rather than copied, and held as const: nothing reached through
        // tabelle_ can alter it while it is on show.
        tabelle_ = std::make_shared<const Wahrheitstabelle>(std::move(*tabelle));
        QStringList texte;
        for (std::size_t i = 0; i < tabelle_->zeitpunkte.size(); ++i) texte << momentText(*tabelle_, i);
        // The strip needs its texts before zeigeMoment() selects a capsule; setTexte() also
        // scrolls back to the start, so the other order would lose the position.
        momente_->setTexte(std::move(texte));
        // A single instant means the outputs do not change later, which is what the hint tells the
        // user.
        immerHinweis_->setVisible(tabelle_->zeitpunkte.size() == 1);
        ansicht_->setTabelle(tabelle_, moment_, filter_);
        // Called directly, because setMoment() returns early when the instant is unchanged, as it
        // is for the initial one, and would leave the arrow buttons unset.
        zeigeMoment();
    } else {
        fehler_ = std::get<Wahrheitstabelle::Fehler>(std::move(ergebnis));
        fehlerAnsicht_->setTexts(QStringLiteral("Keine Wahrheitstabelle"), QString::fromStdString(fehler_->description));
    }
    zeigeZustand();
    // Emitted for a table and for an error alike, after the matching page has been selected.
    emit berechnet();
}

void WahrheitstabelleSheet::zeigeZustand() {
    // With neither a table nor an error the computation is still running, which leaves page 0.
    inhalt_->setCurrentIndex(tabelle_ ? 2 : fehler_ ? 1 : 0);
    filterGruppe_->setVisible(tabelle_ != nullptr);
    sichern_->setVisible(tabelle_ != nullptr);
    panel_style::setTextIfChanged(untertitel_, untertitel());
}

void WahrheitstabelleSheet::zeigeMoment() {
    // Needs a table: setMoment() checks for one first, and setErgebnis() has just stored it.
    const auto anzahl = static_cast<std::int64_t>(tabelle_->zeitpunkte.size());
    zurueck_->setEnabled(moment_ > 0);
    // With three instants the forward arrow works at 0 and 1 but not at 2; with a single one both
    // arrows are off. The shortcuts follow, as they act through these buttons.
    weiter_->setEnabled(moment_ < anzahl - 1);
    momente_->setGewaehlt(static_cast<std::size_t>(moment_));
    ansicht_->setMoment(moment_);
}

}  // namespace gatterbau
