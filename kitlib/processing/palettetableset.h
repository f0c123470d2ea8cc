#pragma once

#include "tembraenums.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>

namespace libtembraqt5 {

// The palettes that are lookup tables: 256 x 1, 8-bit, three channels in blue, green, red order.
// Built once per processor and only read afterwards.
class PaletteTableSet
{
public:
    PaletteTableSet();
    ~PaletteTableSet();

    // The table of that palette; an empty matrix for the built-in maps (BONE, OCEAN, SUMMER).
    const cv::Mat &table(ColorPalette palette) const;

    static cv::Mat makeInfernoTable();
    static cv::Mat makeHeatedIronTable();
    static cv::Mat makeBlackBodyTable();
    static cv::Mat makePlasmaTable();
    static cv::Mat makeCoolwarmTable();
    static cv::Mat makeGrayscaleTable();
    static cv::Mat makeIronGlowTable();
    static cv::Mat makeRainbowTable();
    static cv::Mat makeBezierTable(const std::int32_t *red, const std::int32_t *green,
                                   const std::int32_t *blue, unsigned int anchorCount);

private:
    cv::Mat mInferno;
    cv::Mat mBezier;
    cv::Mat mHeatedIron;
    cv::Mat mBlackBody;
    cv::Mat mPlasma;
    cv::Mat mCoolwarm;
    cv::Mat mGrayscale;
    cv::Mat mIronGlow;
    cv::Mat mRainbow;
    cv::Mat mNone;
};

} // namespace libtembraqt5
