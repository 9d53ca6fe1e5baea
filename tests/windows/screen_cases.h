// Screens drawn the same way by a Windows build (under Wine) and by the build
// machine: the scope screen's status bar, grid, traces, markers and labels
// must come out pixel for pixel the same.
#pragma once

#include <string>
#include <vector>

#include "screen/screen.h"

namespace screen_cases {

struct Case {
    std::string name;
    int width;
    int height;
};

std::vector<Case> Cases();

// Composes one case into a new raster (the caller destroys it); nullptr when
// the raster cannot be made or the screen cannot be drawn.
SurfRaster *Compose(const Case &c, scope::TextRenderer &text);

}  // namespace screen_cases
