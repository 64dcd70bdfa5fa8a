#pragma once
// One of the three oscillators: band-limited saw and pulse, triangle, sine and the sync-event stream.
// Not rendered yet: its outputs stay silent.
#include "Module.h"

namespace morvox {

class Oscillator : public ModuleBase<5, 6> {
public:
    enum Port { PortSaw = 1, PortSquare = 2, PortTriangle = 3, PortSine = 4, PortSync = 16 };

    Oscillator()
        : ModuleBase(ModuleTraits{2, 2, 4},
                     {{OutputPort{PortSaw, false, false}, OutputPort{PortSquare, false, false},
                       OutputPort{PortTriangle, false, false}, OutputPort{PortSine, false, false},
                       OutputPort{PortSync, false, false}}},
                     {{9, 10, 11, 12, 14, 16}})
    {
    }

    // number: 1..3, which oscillator of the engine this is.
    int init(ModuleParams& params, int sizeTag, int rate, int number)
    {
        number_ = number;
        params.blockLength = kBlockLength;
        params.historyLength = kHistoryLength;
        return ModuleBase::init(params, sizeTag, rate);
    }
    using ModuleBase::init;

    int blockLength() const { return blockLength_; }
    int historyLength() const { return historyLength_; }

private:
    int number_ = 1;
};

} // namespace morvox
