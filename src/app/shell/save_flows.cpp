/*
 * Turns a diagram into the bytes of one file format, or into printed pages. The export flows share
 * one path: a producer such as csv() makes the bytes, a Target constant supplies the dialog texts,
 * and save() passes both on to saveBytes(). A flow whose producer fails, or whose warnings the
 * user declines, returns before save(). Printing takes its own way: print() sets up a QPrinter,
 * and printPages() draws on it through paintPages(), with fitPage() mapping page points to device
 * pixels.
 */
#include "shell/save_flows.hpp"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "export/csv.hpp"
#include "export/pdf.hpp"
#include "export/picture.hpp"
#include "transfer/java_serial.hpp"
#include "transfer/lsc_datei.hpp"
#include "transfer/lsc_export.hpp"
#include "util/bytes.hpp"
#include "util/file_io.hpp"
#include "util/number_text.hpp"
#include "widgets/dialogs.hpp"

namespace Exporter {

namespace {

using gatterbau::Diagram;
using gatterbau::Dialogs;

constexpr std::size_t kShownWarnings = 12;
constexpr double kPrintMargin = 18;

// One kind of file a save flow writes: the panel's title, what follows the document name in the
// suggested file name, and the panel's filter.
struct Target {
    const char* title;
    const char* suffix;
    const char* filter;
};

constexpr Target kPdf{"Als PDF exportieren", ".pdf", "PDF-Dokument (*.pdf)"};
constexpr Target kCsv{"Parameterliste (CSV) exportieren", " Parameterliste.csv", "CSV-Datei (*.csv)"};
constexpr Target kLsc{"Für LOGO!Soft Comfort exportieren", ".lsc", "LOGO!Soft-Comfort-Projekt (*.lsc)"};
constexpr Target kPng{"Als Bild (PNG) exportieren", ".png", "PNG-Bild (*.png)"};

// Borrows the bytes without copying, so the array has to outlive the view. A temporary argument,
// as in exportCSV(), lives until the whole save() call has returned.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// The suffix follows the name directly: "Pumpe" with kCsv is suggested as "Pumpe
// Parameterliste.csv".
void save(const Target& target, const std::string& name, std::string_view bytes, Dialogs& dialogs, QWidget* parent) {
    gatterbau::saveBytes(dialogs, parent, QString::fromUtf8(target.title), QString::fromStdString(name + target.suffix),
                         QString::fromUtf8(target.filter), bytes);
}

void lscFailed(const std::string& description, Dialogs& dialogs, QWidget* parent) {
    dialogs.error(parent, QStringLiteral("Der Export für LOGO!Soft Comfort ist nicht möglich."),
                  QString::fromStdString(description));
}

// Sets the user space to the page in points, as large as the paper allows and centred; a
// landscape page on portrait paper is turned a quarter.
void fitPage(QPainter& painter, const QSizeF& paper) {
    const bool turn = paper.height() > paper.width();
    const QSizeF page = turn ? kPageSize.transposed() : kPageSize;
    // The smaller ratio keeps the whole page on the paper. A page of 800 × 600 on paper of 3000 ×
    // 4000 counts as 600 × 800 once turned, and both ratios are 5; unturned, the scale would be
    // only 3.75.
    const double scale = std::min(paper.width() / page.width(), paper.height() / page.height());
    // QPainter applies the last call first: the page's centre moves to the origin, is scaled and
    // turned there, then moves to the paper's centre. The final shift uses the unswapped size
    // because drawing still happens in landscape coordinates.
    painter.translate(paper.width() / 2, paper.height() / 2);
    if (turn) painter.rotate(-90);
    painter.scale(scale, scale);
    painter.translate(-kPageSize.width() / 2, -kPageSize.height() / 2);
}

}  // namespace

QString lscWarningText(const std::vector<std::string>& warnungen) {
    std::string text = "Bitte in LOGO!Soft prüfen:\n\n";
    const std::size_t shown = std::min(warnungen.size(), kShownWarnings);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += '\n';
        text += warnungen[i];
    }
    // Exactly twelve warnings get no closing line; 15 end with "… und 3 weitere". The check also
    // keeps the unsigned subtraction from wrapping.
    if (warnungen.size() > kShownWarnings)
        text += "\n… und " + gatterbau::numberText(static_cast<std::int64_t>(warnungen.size() - kShownWarnings)) +
                " weitere";
    return QString::fromStdString(text);
}

void exportPDF(const Diagram& diagram, const std::string& name, Dialogs& dialogs, QWidget* parent) {
    const QByteArray bytes = pdf(diagram, name);
    // An empty file named .pdf would pass for a saved document.
    if (bytes.isEmpty()) {
        dialogs.error(parent, QStringLiteral("Das PDF-Dokument konnte nicht erstellt werden."),
                      QStringLiteral("Die Seiten ließen sich nicht zeichnen."));
        return;
    }
    save(kPdf, name, view(bytes), dialogs, parent);
}

void exportCSV(const Diagram& diagram, const std::string& name, Dialogs& dialogs, QWidget* parent) {
    save(kCsv, name, view(csv(diagram)), dialogs, parent);
}

void exportLSC(const Diagram& diagram, const std::string& name, Dialogs& dialogs, QWidget* parent) {
    gatterbau::lsc::Ergebnis result;
    try {
        result = gatterbau::lsc::exportieren(diagram);
    } catch (const gatterbau::lsc::FormatFehler& error) {
        return lscFailed(error.description, dialogs, parent);
    } catch (const gatterbau::java_serial::ParseError& error) {
        return lscFailed(error.description, dialogs, parent);
    }
    // Without warnings the flow goes straight to saving; declining the question ends it with
    // nothing written.
    if (!result.warnungen.empty() &&
        !dialogs.confirm(parent, QStringLiteral("Export für LOGO!Soft Comfort"), lscWarningText(result.warnungen),
                         QStringLiteral("Sichern …"), QStringLiteral("Abbrechen")))
        return;
    save(kLsc, name, gatterbau::asText(result.data), dialogs, parent);
}

void exportPNG(const Diagram& diagram, const std::string& name, Dialogs& dialogs, QWidget* parent) {
    const std::optional<QByteArray> bytes = png(diagram, 3.0);
    if (!bytes) return dialogs.beep();
    save(kPng, name, view(*bytes), dialogs, parent);
}

void print(const Diagram& diagram, const std::string& name, Dialogs& dialogs, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(name));
    // The starting layout for the dialog. The user may choose other paper there, so printPages()
    // takes the size from the printer.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(kPrintMargin, kPrintMargin, kPrintMargin, kPrintMargin),
                                      QPageLayout::Point));
    if (!dialogs.choosePrinter(parent, printer)) return;
    printPages(printer, diagram, name);
}

bool printPages(QPrinter& printer, const Diagram& diagram, const std::string& name) {
    return light([&] {
        QPainter painter;
        if (!painter.begin(&printer)) return false;
        // The area inside the margins. Its size is enough, since painting on a QPrinter starts at
        // this area's corner unless full-page mode is set.
        const QSizeF paper = printer.pageRect(QPrinter::DevicePixel).size();
        const bool printed = paintPages(painter, printer, diagram, name, [&](QPainter& p) { fitPage(p, paper); });
        // end() stands first so that the painter is closed even when paintPages() reported
        // failure.
        return painter.end() && printed;
    });
}

}  // namespace Exporter
