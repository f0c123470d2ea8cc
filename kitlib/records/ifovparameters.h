#pragma once

#include <array>

namespace libtembraqt5 {

// Correction parameter sets: la1, la2, la3 without window, then with window; each {ifov, p0..p5}.
constexpr int kIfovParameterSets = 6;
constexpr int kIfovParametersPerSet = 7;
using IfovParameterTable = std::array<std::array<float, kIfovParametersPerSet>, kIfovParameterSets>;

// The ini keys' defaults; the same for the sets without and with window.
constexpr IfovParameterTable kDefaultIfovParameters = {{
    {0.5625f, 8.1f, 1.21f, 0.0125f, 0.03f, 1.15f, -0.023f},
    {1.125f, 8.1f, 1.21f, 0.0125f, 0.03f, 1.15f, -0.023f},
    {1.3125f, 8.1f, 1.21f, 0.0125f, 0.03f, 1.15f, -0.023f},
    {0.5625f, 8.1f, 1.21f, 0.0125f, 0.03f, 1.15f, -0.023f},
    {1.125f, 8.1f, 1.21f, 0.0125f, 0.03f, 1.15f, -0.023f},
    {1.3125f, 8.1f, 1.21f, 0.0125f, 0.03f, 1.15f, -0.023f},
}};

} // namespace libtembraqt5
