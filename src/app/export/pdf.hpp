#pragma once
// The printable document: diagram page, parameter list and terminal list.

#include <QByteArray>
#include <QDate>
#include <QSizeF>

#include <array>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "model/document.hpp"
#include "router/router.hpp"

class QPagedPaintDevice;
class QPainter;

namespace Exporter {

// Every page is 842 × 595 points, landscape.
inline constexpr QSizeF kPageSize{842, 595};
inline constexpr std::size_t kRowsPerPage = 26;

// The drawing of the plan above the title block; the plan itself comes with the PageContext.
struct DiagramPage {
    std::string name;
};

// One page of the parameter or terminal list: four columns.
struct ListPage {
    std::string title;
    std::string name;
    std::array<std::string, 4> header;
    std::vector<std::array<std::string, 4>> rows;
};

using Page = std::variant<DiagramPage, ListPage>;

// What a page needs besides itself: the plan, routed once for the whole document, the date of
// the title block and the page's place for the footer.
struct PageContext {
    const gatterbau::Diagram& diagram;
    const gatterbau::Router::Result& routes;
    QDate date;
    int number = 1;
    int count = 1;
};

// The parameter list pages (at least one), then the terminal list pages (none without terminals).
std::vector<ListPage> listPages(const gatterbau::Diagram& diagram, const std::string& name);
// The diagram page, then the list pages.
std::vector<Page> pages(const gatterbau::Diagram& diagram, const std::string& name);
// The terminal list's "Verwendung": "← source" for each wire into any placement of the block's
// address, then "→ target" for each wire out of one, joined with ", ".
std::string usage(const gatterbau::Block& block, const gatterbau::Diagram& diagram);

// Paints one page with its footer on a painter whose user space is the page in points, from
// (0, 0) to kPageSize. The PDF and printing share it.
void paintPage(QPainter& painter, const Page& page, const PageContext& context);

// Paints every page of the document on `painter`, open on `device`, routing the plan once and
// dating the title block today; `place` sets the painter up for each page (none: the device's
// user space is the page in points). False when a new page could not be started.
bool paintPages(QPainter& painter, QPagedPaintDevice& device, const gatterbau::Diagram& diagram, const std::string& name,
                const std::function<void(QPainter&)>& place = {});

// Empty bytes when no PDF could be made.
QByteArray pdf(const gatterbau::Diagram& diagram, const std::string& name);

}  // namespace Exporter
