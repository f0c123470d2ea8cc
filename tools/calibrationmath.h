#pragma once

#include <utility>
#include <vector>

// Least-squares line of y over x: (slope, intercept). No guard: fewer than two distinct x values
// give values that are not numbers.
std::pair<float, float> fitLine(const std::vector<float> &x, const std::vector<float> &y);

// The peak bins of a histogram for one window width, in ascending order. A window of w bins slides
// from bin 1 while it starts below binCount - w; a window whose first bin holds its minimum or
// whose last bin holds its maximum is skipped; otherwise the first bin holding its maximum is the
// candidate, kept when no bin among the w - 1 before it (or, near the start, after it) is higher
// and no peak of the same count was kept before.
// This one answers every window's first minimum and first maximum, and the neighbourhood test,
// from a range-extremes table, so one call costs about binCount steps whatever the width.
std::vector<int> findHistogramPeaks(const std::vector<float> &histogram, int windowWidth, int binCount);

// The same search as a plain loop that rescans every window: the reference the fast one must match.
std::vector<int> findHistogramPeaksPlain(const std::vector<float> &histogram, int windowWidth, int binCount);

// The shrinking-window search of a calibration frame over all bins of the histogram: from the
// first width down to 16, one search per width until one finds 2 to 8 peaks, of which the first
// and the last are kept; the last search (width 16) is returned uncut. A width of binCount - 1 or
// more fits no window, so the search starts at binCount - 2 at most.
std::vector<int> searchCalibrationPeaks(const std::vector<float> &histogram, int firstWidth);

// The same search with the plain per-width loop from the first width itself, for comparison.
std::vector<int> searchCalibrationPeaksPlain(const std::vector<float> &histogram, int firstWidth);
