#pragma once
// The instance's MIDI control maps: controllers and NRPNs mapped to parameters, MIDI learn and the
// NRPN/RPN decoder. For now it holds no map: every controller passes through unmapped, nothing is
// learned, and the decoder declines every byte pair. The plug-in already calls it at every point
// where the maps take part.
#include <cstdint>

namespace morvox {

class MidiNRPNListener;
class ControlMapHandler;

class ControlManager {
public:
    // NRPN/RPN decoding of one control change; true when the pair was taken.
    bool handleControlChange(int /*controller*/, int /*value*/, MidiNRPNListener& /*listener*/) { return false; }

    bool isLearning() const { return learning_; }
    void setLearning(bool on) { learning_ = on; }
    void setLearnParameter(int32_t parameter) { learnParameter_ = parameter; }
    int32_t learnParameter() const { return learnParameter_; }
    void onLearnControl(int /*type*/, int /*controller*/, float /*value*/) {}
    void processControl(int /*type*/, int /*controller*/, float /*value*/) {}
    // One smoothing step of the mapped parameters, written back through the handler.
    void smoothParameters(ControlMapHandler& /*handler*/) {}
    void drainAssignmentRequests() {}

    // Id of the selected map, -1 when none.
    int32_t currentMapId() const { return -1; }
    int32_t repositoryCurrentMapId() const { return -1; }
    void selectMapAt(int32_t /*mapId*/) {}

private:
    bool learning_ = false;
    int32_t learnParameter_ = -1;
};

} // namespace morvox
