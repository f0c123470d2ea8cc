#include "calibrationmath.h"

#include <algorithm>

std::pair<float, float> fitLine(const std::vector<float> &x, const std::vector<float> &y)
{
    // Pairs beyond the shorter sequence have no partner and are left out.
    const size_t count = std::min(x.size(), y.size());
    const double n = double(count);
    double sumX = 0.0;
    double sumY = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const double mx = sumX / n;
    const double my = sumY / n;
    // Sums about the means: sensor temperatures of one run lie hundredths of a degree apart, and
    // the one-pass form (sum of x squared less n times the squared mean) cancels to nothing then,
    // giving an infinite or arbitrary slope. Still not a number with fewer than two distinct x.
    double sxy = 0.0;
    double sxx = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    const double slope = sxy / sxx;
    const double intercept = my - slope * mx;
    return {float(slope), float(intercept)};
}

namespace {

int usableBins(const std::vector<float> &histogram, int binCount)
{
    return std::max(0, std::min(binCount, int(histogram.size())));
}

bool seenHeight(const std::vector<float> &heights, float count)
{
    return std::find(heights.begin(), heights.end(), count) != heights.end();
}

// First index of the maximum and of the minimum of any bin range in constant time, built once per
// histogram and shared by every window width of a search.
class RangeExtremes
{
public:
    RangeExtremes(const std::vector<float> &histogram, int binCount) : mH(histogram.data()), mCount(binCount)
    {
        mLog.assign(size_t(binCount) + 1, 0);
        for (int i = 2; i <= binCount; ++i)
            mLog[size_t(i)] = mLog[size_t(i / 2)] + 1;
        const int levels = binCount > 0 ? mLog[size_t(binCount)] + 1 : 0;
        mMax.resize(size_t(levels));
        mMin.resize(size_t(levels));
        if (levels == 0)
            return;
        mMax[0].resize(size_t(binCount));
        mMin[0].resize(size_t(binCount));
        for (int i = 0; i < binCount; ++i)
            mMax[0][size_t(i)] = mMin[0][size_t(i)] = i;
        for (int k = 1; k < levels; ++k) {
            const int half = 1 << (k - 1);
            const int n = binCount - (1 << k) + 1;
            mMax[size_t(k)].resize(size_t(n));
            mMin[size_t(k)].resize(size_t(n));
            for (int i = 0; i < n; ++i) {
                mMax[size_t(k)][size_t(i)] = firstMax(mMax[size_t(k - 1)][size_t(i)], mMax[size_t(k - 1)][size_t(i + half)]);
                mMin[size_t(k)][size_t(i)] = firstMin(mMin[size_t(k - 1)][size_t(i)], mMin[size_t(k - 1)][size_t(i + half)]);
            }
        }
    }

    // Bins first..last inclusive, first <= last. The two blocks overlap; the left one starts at
    // first, so on equal counts its index is the earliest of the range.
    int argMax(int first, int last) const
    {
        const int k = mLog[size_t(last - first + 1)];
        return firstMax(mMax[size_t(k)][size_t(first)], mMax[size_t(k)][size_t(last - (1 << k) + 1)]);
    }
    int argMin(int first, int last) const
    {
        const int k = mLog[size_t(last - first + 1)];
        return firstMin(mMin[size_t(k)][size_t(first)], mMin[size_t(k)][size_t(last - (1 << k) + 1)]);
    }
    float at(int bin) const { return mH[bin]; }
    int count() const { return mCount; }

private:
    int firstMax(int left, int right) const { return mH[right] > mH[left] ? right : left; }
    int firstMin(int left, int right) const { return mH[right] < mH[left] ? right : left; }

    const float *mH;
    int mCount;
    std::vector<int> mLog;
    std::vector<std::vector<int>> mMax;
    std::vector<std::vector<int>> mMin;
};

std::vector<int> peaksFor(const RangeExtremes &range, int w)
{
    std::vector<int> result;
    std::vector<float> heights;
    const int binCount = range.count();
    if (w < 1)
        return result;
    // The first maximum of a sliding window never moves left, so a candidate that comes again is
    // the one judged last: kept then (its count is now seen) or dropped then, it is dropped now.
    int lastJudged = -1;
    for (int b = 1; b < binCount - w; ++b) {
        const int last = b + w - 1;
        if (range.argMin(b, last) == b)
            continue;
        const int p = range.argMax(b, last);
        if (p == last)
            continue;
        if (p == lastJudged)
            continue;
        lastJudged = p;
        const float count = range.at(p);
        // Compared bins: the w - 1 before p, and where those run out below bin 0, p + d instead.
        const int leftFirst = std::max(0, p - (w - 1));
        if (range.at(range.argMax(leftFirst, p - 1)) > count)
            continue;
        if (p < w - 1) {
            const int rightFirst = 2 * p + 1;
            const int rightLast = std::min(p + w - 1, binCount - 1);
            if (rightFirst <= rightLast && range.at(range.argMax(rightFirst, rightLast)) > count)
                continue;
        }
        if (seenHeight(heights, count))
            continue;
        result.push_back(p);
        heights.push_back(count);
    }
    return result;
}

template<typename Finder>
std::vector<int> shrinkingSearch(int firstWidth, Finder find)
{
    std::vector<int> peaks;
    int w = firstWidth;
    while (w > 15) {
        if (peaks.size() >= 2 && peaks.size() <= 8) {
            peaks = {peaks.front(), peaks.back()};
            break;
        }
        peaks = find(w);
        --w;
    }
    return peaks;
}

} // namespace

std::vector<int> findHistogramPeaks(const std::vector<float> &histogram, int windowWidth, int binCount)
{
    const RangeExtremes range(histogram, usableBins(histogram, binCount));
    return peaksFor(range, windowWidth);
}

std::vector<int> findHistogramPeaksPlain(const std::vector<float> &histogram, int windowWidth, int binCount)
{
    std::vector<int> result;
    std::vector<float> heights;
    const int w = windowWidth;
    const int bins = usableBins(histogram, binCount);
    if (w < 1)
        return result;
    for (int b = 1; b < bins - w; ++b) {
        int minOffset = 0;
        int maxOffset = 0;
        for (int i = 1; i < w; ++i) {
            if (histogram[size_t(b + i)] < histogram[size_t(b + minOffset)])
                minOffset = i;
            if (histogram[size_t(b + i)] > histogram[size_t(b + maxOffset)])
                maxOffset = i;
        }
        if (minOffset == 0 || maxOffset == w - 1)
            continue;
        const int p = b + maxOffset;
        const float count = histogram[size_t(p)];
        bool higherNeighbour = false;
        for (int d = 1; d < w && !higherNeighbour; ++d) {
            if (p - d >= 0)
                higherNeighbour = histogram[size_t(p - d)] > count;
            else if (p + d < bins)
                higherNeighbour = histogram[size_t(p + d)] > count;
        }
        if (higherNeighbour || seenHeight(heights, count))
            continue;
        result.push_back(p);
        heights.push_back(count);
    }
    return result;
}

std::vector<int> searchCalibrationPeaks(const std::vector<float> &histogram, int firstWidth)
{
    const int bins = int(histogram.size());
    const RangeExtremes range(histogram, bins);
    // Wider windows fit nowhere and find nothing: a dead pixel's span need not cost a pass each.
    return shrinkingSearch(std::min(firstWidth, bins - 2), [&](int w) { return peaksFor(range, w); });
}

std::vector<int> searchCalibrationPeaksPlain(const std::vector<float> &histogram, int firstWidth)
{
    const int bins = int(histogram.size());
    return shrinkingSearch(firstWidth, [&](int w) { return findHistogramPeaksPlain(histogram, w, bins); });
}
