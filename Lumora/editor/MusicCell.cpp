/*
 * Passes the style and reuse identifier straight to the standard table cell.
 */
#include "editor/MusicCell.h"

#include <utility>

namespace lumora {

MusicCell::MusicCell(Style style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

} // namespace lumora
