#pragma once

#include "ui/TableViewCell.h"

#include <string>

namespace lumora {

// A plain filter row: the standard cell's own label and picture.
class filterCell : public ui::TableViewCell {
public:
    explicit filterCell(Style style = Style::Default, std::string reuseIdentifier = {});
};

} // namespace lumora
