// Reads the size an SVG file declares on its root element, to check it against the sprite
// it draws before spending time on rasterising it.
#pragma once

#include <string>
#include <string_view>

namespace artpack {

struct SvgRoot {
    bool ok = false;
    std::string error;  // when !ok
    double width = 0, height = 0;  // in pixels ("px" or no unit)
    bool hasViewBox = false;
    double viewBox[4] = {0, 0, 0, 0};
};

// Looks at the first element of the document (after an XML declaration, comments,
// processing instructions and a doctype), which must be <svg> with width and height.
SvgRoot readSvgRoot(std::string_view text);

}  // namespace artpack
