#pragma once
// Registered parameter numbers from MIDI controllers: CC 101/100 select an RPN, CC 6 carries its
// value (CC 38, the fine part, is consumed and ignored). RPN 0/0, the pitch-bend range, goes to the
// listener. The selection stays after a data entry, so further entries go to the same RPN.
//
// An NRPN selection (CC 99/98) clears the RPN, and a data entry with no RPN selected belongs to the
// NRPN: both are left to the caller's NRPN handling (the decoder declines them).
//
// [audio-thread] One decoder per instance, touched only by the thread that reads the MIDI.
#include <cstdint>

namespace morvox {

class MidiNRPNListener;

class RpnDecoder {
public:
    static constexpr uint8_t kNull = 127;  // 127/127 is the null parameter number
    static constexpr int kMaxBendRange = 96;

    // True when the controller was consumed.
    bool handleControlChange(int controller, int value, MidiNRPNListener& listener);

    bool rpnSelected() const { return msb_ != kNull || lsb_ != kNull; }

private:
    uint8_t msb_ = kNull;
    uint8_t lsb_ = kNull;
};

} // namespace morvox
