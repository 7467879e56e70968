/*
 * Passes the style and reuse identifier straight to the standard table cell.
 */
#include "editor/filterCell.h"

#include <utility>

namespace lumora {

filterCell::filterCell(Style style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

} // namespace lumora
