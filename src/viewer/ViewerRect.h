#pragma once

namespace viewer {

/// A rectangle in pixels, as the viewer's frame calls exchange it: left and
/// top edge, right and bottom edge (exclusive).
struct ViewerRect {
    int Left = 0;
    int Top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - Left; }
    int height() const { return bottom - Top; }
    friend bool operator==(const ViewerRect&, const ViewerRect&) = default;
};

} // namespace viewer
