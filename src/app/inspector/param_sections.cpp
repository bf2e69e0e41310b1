#include "inspector/param_sections.hpp"

#include <utility>

namespace gatterbau {

ParamSections::ParamSections(BlockBinding block, const Diagram&, QWidget* parent)
    : QWidget(parent), block_(std::move(block)) {}

void ParamSections::refresh(const Diagram&) {}

}  // namespace gatterbau
