/*
 * Maps each controller state to what the kit panel's controls allow and read, and names each state
 * for the log. kitStateControlsOf starts from a default-constructed KitStateControls and sets only
 * the fields that state changes. Unset optionals and empty texts therefore leave the panel as
 * earlier states left it. Equality compares every field at once through one tuple of references.
 */
#include "kitstatecontrols.h"

#include <tuple>

namespace libtembraqt5 {

namespace {

// The tuple holds references in declaration order, so operator== compares only the members listed
// here; a member added to the struct must also be added here.
auto fields(const KitStateControls &c)
{
    return std::tie(c.kitControls, c.settings, c.serialPortGroup, c.portChoice, c.connectButtons, c.singleFrame,
                    c.stream, c.record, c.streamText, c.fpsText, c.serialConnectText, c.tcpConnectText,
                    c.refreshText, c.recordingStop, c.forgetsFoundKits, c.closesToolWindows, c.refreshesPorts,
                    c.showsFpsSteps);
}

} // namespace

bool KitStateControls::operator==(const KitStateControls &other) const
{
    // Tuples compare element by element, so two values are equal only when every listed field
    // matches, including whether each optional is set.
    return fields(*this) == fields(other);
}

KitStateControls kitStateControlsOf(TembraEvkState state, bool findsOnLan)
{
    KitStateControls c;
    switch (state) {
    case DISCONNECTED:
        c.kitControls = false;
        c.settings = false;
        c.serialPortGroup = true;
        c.record = false;
        c.streamText = QStringLiteral("Stream");
        c.fpsText = QStringLiteral("N/A");
        c.serialConnectText = QStringLiteral("Connect");
        // With findsOnLan true, the TCP button reads Find and forgetsFoundKits is set; with it
        // false, the button reads Connect and forgetsFoundKits stays false.
        c.tcpConnectText = findsOnLan ? QStringLiteral("Find") : QStringLiteral("Connect");
        c.refreshText = QStringLiteral("Refresh");
        c.recordingStop = RecordingStop::BEFORE_CONTROLS;
        c.forgetsFoundKits = findsOnLan;
        c.closesToolWindows = true;
        c.refreshesPorts = true;
        break;
    case CONNECTED_IDLE:
        c.kitControls = true;
        c.settings = true;
        c.portChoice = false;
        c.connectButtons = true;
        c.record = false;
        c.streamText = QStringLiteral("Stream");
        c.fpsText = QStringLiteral("N/A");
        c.serialConnectText = QStringLiteral("Disconnect");
        c.tcpConnectText = QStringLiteral("Disconnect");
        c.recordingStop = RecordingStop::AFTER_CONTROLS;
        break;
    case GETTING_SINGLE:
        // Nothing is changed while the frame is on its way.
        c.kitControls = false;
        c.settings = false;
        c.singleFrame = false;
        c.stream = false;
        break;
    // kitControls and settings stay unset here, so they keep whatever an earlier state, such as
    // CONNECTED_IDLE, left them.
    case GETTING_CONTINUOUS:
        c.singleFrame = false;
        c.record = true;
        c.streamText = QStringLiteral("Stop");
        c.showsFpsSteps = true;
        break;
    }
    return c;
}

const char *kitStateName(TembraEvkState state)
{
    switch (state) {
    case DISCONNECTED: return "DISCONNECTED";
    case CONNECTED_IDLE: return "CONNECTED_IDLE";
    case GETTING_SINGLE: return "GETTING_SINGLE";
    case GETTING_CONTINUOUS: return "GETTING_CONTINUOUS";
    }
    // Reached only for a value that none of the four cases names.
    return "";
}

} // namespace libtembraqt5
