#pragma once

#include "tembraenums.h"

#include <QString>

#include <optional>

namespace libtembraqt5 {

// When a state stops a running recording: a lost kit before any control changes, the end of the
// stream once the record button is disabled.
enum class RecordingStop { NONE, BEFORE_CONTROLS, AFTER_CONTROLS };

// What the kit panel's controls allow and read in one controller state. An unset field, or an
// empty text, leaves its control as the states before left it.
struct KitStateControls
{
    std::optional<bool> kitControls;     // the kit's box with everything in it
    std::optional<bool> settings;        // the display and correction groups in it
    std::optional<bool> serialPortGroup; // the serial port box with everything in it
    std::optional<bool> portChoice;      // the serial port list and its refresh button
    std::optional<bool> connectButtons;  // the serial and the TCP/IP connect buttons
    std::optional<bool> singleFrame;
    std::optional<bool> stream;
    std::optional<bool> record;

    QString streamText;
    QString fpsText;
    QString serialConnectText;
    QString tcpConnectText;
    QString refreshText;

    RecordingStop recordingStop = RecordingStop::NONE;
    bool forgetsFoundKits = false;
    bool closesToolWindows = false;
    bool refreshesPorts = false; // after the serial port box is enabled: the list decides its connect button
    bool showsFpsSteps = false;

    bool operator==(const KitStateControls &other) const;
};

// findsOnLan: the TCP/IP kit is looked for on the LAN instead of typed in.
KitStateControls kitStateControlsOf(TembraEvkState state, bool findsOnLan);

// The state's name as the panel's log writes it.
const char *kitStateName(TembraEvkState state);

} // namespace libtembraqt5
