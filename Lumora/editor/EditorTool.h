#pragma once

#include <cstdint>
#include <optional>

namespace lumora {

// The tool bar's rows, in the order the bar shows them: a row's index is
// its tool's value, and the title and icon lists follow the same order.
enum class EditorTool : int64_t { Reverse, Music, Filters, Stickers, Text };

inline constexpr int64_t editorToolCount = 5;

// The tool that the home screen's card with this tag opens the editor on
// ("Reverse Video", "Stickers", "Text"); none for every other card.
inline std::optional<EditorTool> toolOpenedByHomeButton(int64_t btnTag) {
    switch (btnTag) {
    case 1:
        return EditorTool::Reverse;
    case 4:
        return EditorTool::Stickers;
    case 5:
        return EditorTool::Text;
    default:
        return std::nullopt;
    }
}

} // namespace lumora
