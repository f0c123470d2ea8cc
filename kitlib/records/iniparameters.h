#pragma once

#include "ifovparameters.h"

#include <QMetaType>
#include <QString>

namespace libtembraqt5 {

// The values of one ini file; each field is named after its key. A record made without a file
// has empty texts and the number and bool defaults.
struct IniParameters
{
    bool default_settings = true;
    float gain = 1.0f;
    float emissivity = 0.97f;
    float sensitivity = 1.0f;
    float temp_offset = 0.0f;
    QString filter_level;
    QString colormap;
    QString record_save_path;
    float otf = 0.0f;
    bool ambient_correction = false;
    bool record_add_header = false;
    int recording_autostop_by_sec = 0;
    int recording_autostop_by_frames = 0;
    bool pw_heatup_compensation = false;
    int pw_heatup_compensation_algo = 0;
    float pw_heatup_compensation_a0 = 1.5f;
    float pw_heatup_compensation_a1 = -0.05f;
    bool sse_enable = false;
    bool with_window = false;
    bool dnlce_enable = false;
    int test_mode_contour_threshold = 190;
    // The 42 correction parameters, set by set in key order ("la1_no_window_ifov" .. "la3_with_window_p5").
    IfovParameterTable correctionParameters = kDefaultIfovParameters;

    // The ini key of one correction parameter, such as "la2_with_window_p3".
    static QString correctionKey(int set, int index);
};

} // namespace libtembraqt5

Q_DECLARE_METATYPE(libtembraqt5::IniParameters)
