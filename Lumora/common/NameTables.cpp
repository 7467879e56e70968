/*
 * Builds the fixed name lists behind the editor's strips. Each accessor keeps its list in a
 * function-local static vector, built on the first call and returned by reference, so every caller
 * reads the same copy. The frame and sticker lists come from the numbering helper, while the
 * filter and colour lists are written out in full.
 */
#include "common/NameTables.h"

namespace lumora {

namespace {

// Puts `first` at the front only when it is non-empty, then adds prefix plus 1 up to prefix plus
// count. A count of zero or below adds nothing. For example, ("", "stkr", 2) gives "stkr1",
// "stkr2".
std::vector<std::string> numbered(const std::string& first, const std::string& prefix, int count) {
    std::vector<std::string> names;
    if (!first.empty())
        names.push_back(first);
    for (int i = 1; i <= count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

} // namespace

const std::vector<std::string>& frameImageNames() {
    // This gives 25 rows: "NONE2" at index 0, then "bg1" at index 1 up to "bg24" at index 24.
    static const std::vector<std::string> names = numbered("NONE2", "bg", 24);
    return names;
}

const std::vector<std::string>& stickerImageNames() {
    // The empty first name is skipped, so there are 42 rows and index i holds "stkr" followed by i
    // + 1.
    static const std::vector<std::string> names = numbered("", "stkr", 42);
    return names;
}

const std::vector<std::string>& filterNames() {
    // There are 37 rows, and a row's index is its only identity, so inserting or reordering a row
    // changes what every later index gives.
    static const std::vector<std::string> names = {
        "NONE",
        "CIColorInvert",
        "CIBloom",
        "CIEdges",
        "CIGaussianBlur",
        "CIComicEffect",
        "CICrystallize",
        "CIPixellate",
        "CICircularScreen",
        "CIDotScreen",
        "CIHatchedScreen",
        "CISharpenLuminance",
        "CIPointillize",
        "CISpotColor",
        "CIColorCube",
        "CIVignette",
        "CIVignetteEffect",
        "CIMaskToAlpha",
        "CILightenBlendMode",
        "CIPhotoEffectTransfer",
        "CIPhotoEffectProcess",
        "CIPhotoEffectTransfer",
        "CISRGBToneCurveToLinear",
        "CISharpenLuminance",
        "CIPhotoEffectFade",
        "CIDisplacementDistortion",
        "CIDepthOfField",
        "CIPhotoEffectInstant",
        "CIMaximumComponent",
        "CIPhotoEffectMono",
        "CIPhotoEffectTonal",
        "CIColorMonochrome",
        "CIFalseColor",
        "CISpotColor",
        "CISepiaTone",
        "CIMinimumComponent",
        "CIPhotoEffectNoir",
    };
    return names;
}

const std::vector<std::string>& colorHexCodes() {
    // There are 108 rows, twelve lines of nine. "none2" comes first, and the rest are six hex
    // digits with no leading '#', in mixed letter case.
    static const std::vector<std::string> codes = {
        "none2",  "ff477e", "ff0a54", "e9f5db", "cfe1b9", "b5c99a", "97a97c", "87986a", "132a13",
        "ffe0e9", "ffc2d4", "ff9ebb", "ff7aa2", "e05780", "b9375e", "8a2846", "ffc300", "ffb700",
        "ffaa00", "ffa200", "ff9500", "ff8800", "ff7b00", "ad2831", "38b000", "008000", "007200",
        "006400", "004b23", "eddcd2", "fff1e6", "fde2e4", "9ceaef", "68d8d6", "3dccc7", "b69121",
        "a47e1b", "926c15", "805b10", "76520e", "ecf39e", "90a955", "4f772d", "31572c", "07beb8",
        "add7f6", "87bfff", "3f8efc", "2667ff", "3b28cc", "ffffff", "ffcbf2", "f3c4fb", "ecbcfd",
        "e5b3fe", "e2afff", "deaaff", "d8bbff", "d0d1ff", "c8e7ff", "ffdd00", "e8d1c5", "602437",
        "ffe3e0", "fbc3bc", "f7a399", "f38375", "f7a399", "f38375", "012a4a", "fad2e1", "c5dedd",
        "dbe7e4", "f0efeb", "d6e2e9", "bcd4e6", "99c1de", "ffea00", "c0fdff", "eccaff", "ef6351",
        "c4fff9", "eddcd2", "fff1e6", "f0efeb", "eeddd3", "edede8", "012a4a", "fad2e1", "c5dedd",
        "dbe7e4", "f0efeb", "d6e2e9", "bcd4e6", "99c1de", "ffea00", "493548", "4B4E6D", "6A8D92",
        "80B192", "A1E887", "5FAD56", "F2C14E", "F78154", "4D9078", "B4436C", "5C7457", "214E34",
    };
    return codes;
}

} // namespace lumora
