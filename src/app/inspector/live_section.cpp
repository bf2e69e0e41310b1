#include "inspector/live_section.hpp"

namespace gatterbau {

LiveSection::LiveSection(const Block&, const Simulator&, QWidget* parent) : QGroupBox(parent) {}

void LiveSection::refresh(const Block&, const Simulator&) {}

}  // namespace gatterbau
