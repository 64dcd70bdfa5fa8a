/*
 * Keeps the selected number as two bytes between calls and acts on a data entry by what they hold.
 */
#include "RpnDecoder.h"

#include <algorithm>

#include "FrameworkBase.h"

namespace morvox {

bool RpnDecoder::handleControlChange(int controller, int value, MidiNRPNListener& listener)
{
    const auto byte = static_cast<uint8_t>(std::clamp(value, 0, 127));
    switch (controller) {
    case 101:
        msb_ = byte;
        return true;
    case 100:
        lsb_ = byte;
        return true;
    case 99:
    case 98:
        // Both bytes at 127 make rpnSelected() false, so later data entries are declined.
        msb_ = lsb_ = kNull;
        return false;
    case 6:
        if (!rpnSelected())
            return false;
        // A value of 100 is reported as 96.
        if (msb_ == 0 && lsb_ == 0)
            listener.pitchBendRangeReceived(std::min<int>(byte, kMaxBendRange));
        return true;
    case 38:
        return rpnSelected();
    default:
        return false;
    }
}

} // namespace morvox
