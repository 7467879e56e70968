#pragma once

#include "ui/TableViewCell.h"

#include <string>

namespace lumora {

// A song of the music list: the standard cell's own label and picture.
class MusicCell : public ui::TableViewCell {
public:
    explicit MusicCell(Style style = Style::Default, std::string reuseIdentifier = "MusicCell");
};

} // namespace lumora
