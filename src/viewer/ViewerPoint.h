#pragma once

namespace viewer {

/// A point or size; `ViewerPage::GetSize` gives the page's width and height in
/// points (1/72 inch) as x and y.
struct ViewerPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const ViewerPoint&, const ViewerPoint&) = default;
};

} // namespace viewer
