/*
 * Draws a truth table as a scrolling grid of ones and zeros at one chosen instant, with a header
 * pinned on top and a short message over it when the filter leaves no row. The table is shared and
 * read-only; the view keeps beside it the instant, the filter and the row numbers that follow from
 * them. A change to one of these rebuilds the row list, then the scroll ranges, then asks for a
 * repaint, so painting never filters. The wrapped header comments are cached separately, in column
 * order, and are rebuilt with the table or the font. Row choice and change outlines hold the
 * instant in range the same way, so they agree on what changed.
 */
#include "panels/truth_table_view.hpp"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include "paint/paint_style.hpp"
#include "panels/panel_style.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

using Filter = WahrheitstabelleSheet::Filter;

// A table without instants answers 0 here, because the held index would be 0 too and there would
// be no element to read.
double zeitpunkt(const Wahrheitstabelle& tabelle, std::int64_t moment) {
    if (tabelle.zeitpunkte.empty()) return 0;
    return tabelle.zeitpunkte[static_cast<std::size_t>(gehaltenerMoment(tabelle, moment))];
}

// A comment in at most two lines of `width`, the second cut with an ellipsis; a blank when
// empty, so every header cell keeps the same layout.
QStringList zweiZeilen(const QString& kommentar, const QFont& font, int width) {
    if (kommentar.isEmpty()) return {QStringLiteral(" ")};
    const QString text = panel_style::forMeasuring(kommentar);
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaking anywhere is the fallback for a single word wider than the cell, which would
    // otherwise run past it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList zeilen;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's length is read or the next line is created,
        // since it decides where the text breaks.
        line.setLineWidth(width);
        // The second line takes the whole rest of the text, not just what the layout put on it;
        // otherwise nothing would be too wide and the ellipsis would not appear. The break leaves
        // only the loop, so endLayout still runs.
        if (zeilen.size() == 1) {
            zeilen << QFontMetrics(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        zeilen << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return zeilen;
}

}  // namespace

// Holds an instant index within the table: with 4 instants, 7 becomes 3 and -2 becomes 0. Without
// instants the last index would be -1, below the lower bound, which std::clamp does not allow; the
// inner max turns it into 0.
std::int64_t gehaltenerMoment(const Wahrheitstabelle& tabelle, std::int64_t moment) {
    const auto letzter = static_cast<std::int64_t>(tabelle.zeitpunkte.size()) - 1;
    return std::clamp<std::int64_t>(moment, 0, std::max<std::int64_t>(letzter, 0));
}

// Returns indices into the table's rows, in ascending order, so callers can still reach the
// original row and its number after filtering. Outputs are read at the time of the held instant.
std::vector<std::int64_t> gezeigteZeilen(const Wahrheitstabelle& tabelle, std::int64_t moment, Filter filter) {
    moment = gehaltenerMoment(tabelle, moment);
    const double t = zeitpunkt(tabelle, moment);
    std::vector<std::int64_t> zeilen;
    const auto anzahl = static_cast<std::int64_t>(tabelle.zeilen.size());
    // The first instant has no predecessor to compare with, so no row counts as changed. Leaving
    // here also keeps moment - 1 from being held back at 0.
    if (filter == Filter::geaendert && moment == 0) return zeilen;
    const double vorher = filter == Filter::geaendert ? zeitpunkt(tabelle, moment - 1) : 0;
    for (std::int64_t i = 0; i < anzahl; ++i) {
        switch (filter) {
        case Filter::alle:
            zeilen.push_back(i);
            break;
        case Filter::an: {
            const std::vector<bool>& aus = tabelle.aus(i, t);
            // One output that is on is enough to keep the row; a row without outputs is dropped.
            if (std::find(aus.begin(), aus.end(), true) != aus.end()) zeilen.push_back(i);
            break;
        }
        case Filter::geaendert:
            // Compares the complete output lists of two neighbouring instants: at moment 2 those
            // of instants 1 and 2. Lists of different length are unequal too.
            if (tabelle.aus(i, vorher) != tabelle.aus(i, t)) zeilen.push_back(i);
            break;
        }
    }
    return zeilen;
}

// Tells whether output k of a row differs from the instant before; `row` is the index in the
// table, not the position in a filtered list. It does not depend on the filter, so changes are
// outlined in the other views as well.
bool markiert(const Wahrheitstabelle& tabelle, std::int64_t row, std::int64_t moment, std::size_t k) {
    moment = gehaltenerMoment(tabelle, moment);
    if (moment == 0) return false;
    const std::vector<bool>& jetzt = tabelle.aus(row, zeitpunkt(tabelle, moment));
    const std::vector<bool>& vorher = tabelle.aus(row, zeitpunkt(tabelle, moment - 1));
    // A value one of the two lacks counts as changed, as the filter counts rows of other lengths.
    if (k >= jetzt.size() || k >= vorher.size()) return jetzt.size() != vorher.size();
    // With (1,0,1) now and (1,1,1) before, only k = 1 is marked.
    return jetzt[k] != vorher[k];
}

// --- LeerAnsicht ---

LeerAnsicht::LeerAnsicht(const QString& iconName, QWidget* parent) : QWidget(parent), iconName_(iconName) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_);
    title_ = widget_style::plainLabel(QString(), this);
    title_->setFont(panel_style::font(title_, panel_style::title2Size, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);
    description_ = widget_style::plainLabel(QString(), this);
    description_->setFont(panel_style::callout(description_));
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->hide();
    layout->addWidget(description_);
    layout->addStretch(1);
    // Has to come after the labels exist, since it sets the icon's pixmap and the description's
    // colour.
    tint();
}

// An empty description is hidden rather than left blank, so it takes no room in the layout and the
// icon and title stay centred.
void LeerAnsicht::setTexts(const QString& title, const QString& description) {
    panel_style::setTextIfChanged(title_, title);
    panel_style::setTextIfChanged(description_, description);
    description_->setVisible(!description.isEmpty());
}

QString LeerAnsicht::title() const { return title_->text(); }
QString LeerAnsicht::description() const { return description_->text(); }

void LeerAnsicht::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is a pixmap already coloured for the old palette and does not follow a new one by
    // itself.
    if (event->type() == QEvent::PaletteChange) tint();
}

// Renders the icon for the current device pixel ratio, so it stays sharp on scaled screens.
void LeerAnsicht::tint() {
    const QColor grau = panel_style::secondary(palette());
    icon_->setPixmap(widget_style::tintedIcon(widget_style::icon(iconName_), QSize(44, 44), grau, devicePixelRatioF()));
    widget_style::makeSecondary(description_);
}

// --- TabellenAnsicht ---

TabellenAnsicht::TabellenAnsicht(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport need not fill itself, because paintEvent starts by covering it with the window
    // colour.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(zeilenHoehe);
    horizontalScrollBar()->setSingleStep(zellenBreite / 2);
    hinweis_ = new LeerAnsicht(QStringLiteral("view-filter"), this);
    // The message lies over the table as a sibling of the viewport; letting mouse events through
    // keeps the header's tooltips reachable while it shows.
    hinweis_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hinweis_->hide();
}

// The table is stored first because the instant is held against the new one, and the header texts
// and the row list are read from it. A null table empties the view and resets the instant to 0.
void TabellenAnsicht::setTabelle(std::shared_ptr<const Wahrheitstabelle> tabelle, std::int64_t moment, Filter filter) {
    tabelle_ = std::move(tabelle);
    moment_ = tabelle_ ? gehaltenerMoment(*tabelle_, moment) : 0;
    filter_ = filter;
    kopfTexteSetzen();
    neuFiltern();
}

void TabellenAnsicht::setMoment(std::int64_t moment) {
    // Held before the comparison, so stepping past the end costs nothing: with 3 instants and
    // moment 2 showing, a request for 5 becomes 2 and returns early.
    if (tabelle_) moment = gehaltenerMoment(*tabelle_, moment);
    if (moment == moment_) return;
    moment_ = moment;
    neuFiltern();
}

void TabellenAnsicht::setFilter(Filter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    neuFiltern();
}

// isHidden asks whether the message itself was hidden, not whether it is on screen, so the answer
// is right even before the window is shown.
QString TabellenAnsicht::hinweis() const { return hinweis_->isHidden() ? QString() : hinweis_->title(); }

int TabellenAnsicht::inhaltsBreite() const {
    if (!tabelle_) return 0;
    const auto spalten = static_cast<std::int64_t>(tabelle_->eingaenge.size() + tabelle_->ausgaenge.size());
    // Number column, gap, cells and one point for the divider between inputs and outputs. The sum
    // is made in 64 bits and capped at 1 << 24 (16777216), so it fits an int with room for the
    // offsets added in painting.
    return static_cast<int>(std::min<std::int64_t>(nrBreite + nrAbstand + spalten * zellenBreite + 1, 1 << 24));
}

// Called after a change of table, instant or filter. The ranges must follow the new row list, as
// the content height comes from its length.
void TabellenAnsicht::neuFiltern() {
    zeilen_ = tabelle_ ? gezeigteZeilen(*tabelle_, moment_, filter_) : std::vector<std::int64_t>{};
    // Without a table there is no message; an empty list then does not mean that the filter found
    // nothing.
    const bool leer = tabelle_ && zeilen_.empty();
    hinweis_->setTexts(filter_ == Filter::geaendert ? QStringLiteral("Nichts geändert") : QStringLiteral("Kein Ausgang an"),
                       QString());
    hinweis_->setVisible(leer);
    bereichAnpassen();
    viewport()->update();
}

// Scroll ranges are the content size less the viewport, never below 0. Setting a range also pulls
// the current position back into it, so a shorter list cannot stay scrolled past its end.
void TabellenAnsicht::bereichAnpassen() {
    const QSize sicht = viewport()->size();
    const auto hoehe = static_cast<std::int64_t>(zeilen_.size()) * zeilenHoehe + kopfHoehe;
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<std::int64_t>(0, hoehe - sicht.height())));
    // The pinned header hides part of the viewport, so a page is the height left below it, but at
    // least one row.
    verticalScrollBar()->setPageStep(std::max(zeilenHoehe, sicht.height() - kopfHoehe));
    horizontalScrollBar()->setRange(0, std::max(0, inhaltsBreite() - sicht.width()));
    horizontalScrollBar()->setPageStep(std::max(1, sicht.width()));
}

// Wraps the comments once here instead of at each repaint. Inputs come first, then outputs: with 3
// inputs, the entry for output 1 is at index 4, which is how paintEvent looks it up.
void TabellenAnsicht::kopfTexteSetzen() {
    kommentarZeilen_.clear();
    if (!tabelle_) return;
    const QFont font = panel_style::caption2(this);
    for (const auto* spalten : {&tabelle_->eingaenge, &tabelle_->ausgaenge})
        for (const Wahrheitstabelle::Spalte& spalte : *spalten)
            kommentarZeilen_.push_back(zweiZeilen(paint::oneLine(spalte.kommentar), font, zellenBreite - 2));
}

// Maps a viewport x to a column counted through inputs, then outputs, or -1 for the number column,
// the divider and the space past the last column. With 3 inputs and cell width w, content x = 3w
// is the divider and gives -1, while 3w + 1 gives column 3, the first output.
int TabellenAnsicht::spalteBei(int x) const {
    if (!tabelle_) return -1;
    const int inhaltX = x + horizontalScrollBar()->value() - nrBreite - nrAbstand;
    const int eingaenge = static_cast<int>(tabelle_->eingaenge.size());
    const int ausgaenge = static_cast<int>(tabelle_->ausgaenge.size());
    // Needed before the division: it rounds towards zero, so a point just left of the cells would
    // otherwise land in column 0.
    if (inhaltX < 0) return -1;
    if (inhaltX < eingaenge * zellenBreite) return inhaltX / zellenBreite;
    const int rechts = inhaltX - eingaenge * zellenBreite - 1;
    if (rechts < 0 || rechts >= ausgaenge * zellenBreite) return -1;
    return eingaenge + rechts / zellenBreite;
}

void TabellenAnsicht::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // No layout manages the message, so its geometry is set by hand whenever the view's size
    // changes.
    hinweis_->setGeometry(rect());
    bereichAnpassen();
}

void TabellenAnsicht::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Line breaks and ellipses were measured with the old font.
    if (event->type() == QEvent::FontChange) kopfTexteSetzen();
}

bool TabellenAnsicht::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && tabelle_) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The header does not scroll vertically, so y is compared directly; the horizontal scroll
        // is added in spalteBei.
        const int spalte = help->pos().y() < kopfHoehe ? spalteBei(help->pos().x()) : -1;
        const auto eingaenge = static_cast<int>(tabelle_->eingaenge.size());
        const Wahrheitstabelle::Spalte* s = spalte < 0 ? nullptr
                                            : spalte < eingaenge ? &tabelle_->eingaenge[static_cast<std::size_t>(spalte)]
                                                                 : &tabelle_->ausgaenge[static_cast<std::size_t>(spalte - eingaenge)];
        if (s == nullptr || s->kommentar.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Shows the full comment, which the header cell may have cut.
            QToolTip::showText(help->globalPos(), panel_style::plainToolTip(QString::fromStdString(s->kommentar)), viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TabellenAnsicht::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    const QRect sicht = viewport()->rect();
    p.fillRect(sicht, pal.window());
    if (!tabelle_) return;
    const Wahrheitstabelle& tabelle = *tabelle_;

    // Header and rows both start from this offset and so scroll sideways together; the vertical
    // offset goes into the rows alone.
    const int links = -horizontalScrollBar()->value();
    const int oben = verticalScrollBar()->value();
    const int zeilenBreite = inhaltsBreite();
    const int eingaenge = static_cast<int>(tabelle.eingaenge.size());
    const int xEin = links + nrBreite + nrAbstand;
    const int xTrenner = xEin + eingaenge * zellenBreite;
    const int xAus = xTrenner + 1;
    const double t = zeitpunkt(tabelle, moment_);
    const QColor grau = panel_style::secondary(pal);
    const QColor trennerFarbe = panel_style::secondary(pal, 0.35);

    const QFont nummerFont = panel_style::font(this, panel_style::headlineSize);
    const QFont einsFont = panel_style::callout(this, QFont::Bold, true);
    const QFont nullFont = panel_style::callout(this, QFont::Normal, true);
    const QColor signal = Theme::signal();
    const QColor lampe = Theme::lampOn();

    const auto zelle = [&](int x, int y, bool an, bool geaendert) {
        const QRect r(x, y, zellenBreite, zeilenHoehe);
        if (geaendert) {
            // Saving the painter keeps the outline's antialiasing, pen and brush from carrying
            // over into the text and fills that follow.
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(lampe, 2));
            p.setBrush(Qt::NoBrush);
            // Outlined inside the 2-point inset: the stroke's middle lies one more point in.
            p.drawRoundedRect(QRectF(r).adjusted(3, 3, -3, -3), 3, 3);
            p.restore();
        }
        p.setFont(an ? einsFont : nullFont);
        p.setPen(an ? signal : grau);
        p.drawText(r, Qt::AlignCenter, an ? QStringLiteral("1") : QStringLiteral("0"));
    };

    // Rows, only those in sight.
    const int erste = std::max(0, oben / zeilenHoehe);
    const int zeilen = static_cast<int>(zeilen_.size());
    // Exclusive end, including a row cut off at the bottom. If rows were 20 high, the space below
    // the header 100 and the scroll offset 30, rows 1 to 6 would be drawn: 30 / 20 = 1 and 130 /
    // 20 + 1 = 7.
    const int letzte = std::min(zeilen, (oben + sicht.height() - kopfHoehe) / zeilenHoehe + 1);
    const QColor streifen = panel_style::secondary(pal, 0.05);
    const QColor nummerFarbe = panel_style::tertiary(pal);
    for (int pos = erste; pos < letzte; ++pos) {
        const std::int64_t row = zeilen_[static_cast<std::size_t>(pos)];
        const int y = kopfHoehe + pos * zeilenHoehe - oben;
        // Striped by the table's row number, not by position, so a row keeps its shade under any
        // filter; neighbouring rows in a filtered list can therefore share one.
        if (row % 2 == 1) p.fillRect(QRect(links, y, zeilenBreite, zeilenHoehe), streifen);
        p.setFont(nummerFont);
        p.setPen(nummerFarbe);
        p.drawText(QRect(links, y, nrBreite, zeilenHoehe), Qt::AlignRight | Qt::AlignVCenter,
                   panel_style::wholeNumber(row));
        const Wahrheitstabelle::Zeile& zeile = tabelle.zeilen[static_cast<std::size_t>(row)];
        // Inputs are passed as unchanged, since they are the row's fixed combination and do not
        // depend on the instant.
        for (int i = 0; i < static_cast<int>(zeile.ein.size()); ++i) zelle(xEin + i * zellenBreite, y, zeile.ein[i], false);
        const std::vector<bool>& aus = tabelle.aus(row, t);
        for (std::size_t k = 0; k < aus.size(); ++k)
            zelle(xAus + static_cast<int>(k) * zellenBreite, y, aus[k], markiert(tabelle, row, moment_, k));
    }
    // The divider stops at the last row when the list is shorter than the viewport.
    const int unten = std::min(sicht.height(), kopfHoehe + zeilen * zeilenHoehe - oben);
    p.fillRect(QRect(xTrenner, 0, 1, unten), trennerFarbe);

    // The header, pinned over the rows.
    p.fillRect(QRect(0, 0, sicht.width(), kopfHoehe), pal.window());
    // The window colour beneath has already covered the rows scrolled up under the header, so this
    // tint falls on a plain ground.
    p.fillRect(QRect(0, 0, sicht.width(), kopfHoehe), panel_style::secondary(pal, 0.04));
    p.setFont(panel_style::caption(this));
    p.setPen(grau);
    p.drawText(QRect(links, 0, nrBreite, kopfHoehe), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Nr."));
    const QFont nameFont = panel_style::callout(this, QFont::DemiBold, true);
    const QFont kommentarFont = panel_style::caption2(this);
    const QFontMetrics nameMass(nameFont);
    const QFontMetrics kommentarMass(kommentarFont);
    const auto kopf = [&](int x, const Wahrheitstabelle::Spalte& spalte, const QStringList& kommentar, const QColor& tint) {
        const QRect r(x, 0, zellenBreite, kopfHoehe);
        p.fillRect(r, withAlpha(tint, 0.6));
        // Name, one point of gap and one or two comment lines form a block that is centred in the
        // header, so its height must be known before the first line is drawn.
        const int hoehe = nameMass.height() + 1 + static_cast<int>(kommentar.size()) * kommentarMass.height();
        int y = (kopfHoehe - hoehe) / 2;
        p.setFont(nameFont);
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRect(x, y, zellenBreite, nameMass.height()), Qt::AlignCenter,
                   nameMass.elidedText(QString::fromStdString(spalte.name), Qt::ElideRight, zellenBreite - 4));
        y += nameMass.height() + 1;
        p.setFont(kommentarFont);
        p.setPen(grau);
        for (const QString& zeile : kommentar) {
            p.drawText(QRect(x, y, zellenBreite, kommentarMass.height()), Qt::AlignCenter, zeile);
            y += kommentarMass.height();
        }
    };
    const QColor ein = Theme::connectorIn();
    const QColor aus = Theme::connectorOut();
    for (int i = 0; i < eingaenge; ++i)
        kopf(xEin + i * zellenBreite, tabelle.eingaenge[static_cast<std::size_t>(i)], kommentarZeilen_[static_cast<std::size_t>(i)], ein);
    // The header's fill has painted over the upper end of the divider, so that piece is drawn
    // again.
    p.fillRect(QRect(xTrenner, 0, 1, kopfHoehe), trennerFarbe);
    for (std::size_t k = 0; k < tabelle.ausgaenge.size(); ++k)
        kopf(xAus + static_cast<int>(k) * zellenBreite, tabelle.ausgaenge[k],
             kommentarZeilen_[static_cast<std::size_t>(eingaenge) + k], aus);
}

}  // namespace gatterbau
