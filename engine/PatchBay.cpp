/*
 * Keeps a table with one entry per input jack, holding the output jack that feeds it or -1, and
 * turns each change into calls on the engine, its voltage processor or its modules. Connecting
 * acquires the source's buffer for a voice and hands it to the input, voice by voice;
 * disconnecting runs the reverse. The jack tables translate a jack number into a module and port,
 * and the public per-voice methods use them without touching the connection table.
 */
#include "PatchBay.h"

#include "SynthEngine.h"

namespace morvox {

PatchBay::PatchBay(SynthEngine& engine) : engine_(engine) { table_.fill(-1); }

// Clears the table only: no input is disconnected and no output released here.
void PatchBay::reset() { table_.fill(-1); }

Module* PatchBay::module(ModuleId id) { return engine_.module(id); }

int PatchBay::connect(int32_t source, int32_t jack)
{
    // The jack is checked first because it indexes the table in the next test. The source may
    // already feed other jacks; each connection acquires it again for every voice.
    if (!isValidInputJack(jack) || table_[static_cast<size_t>(jack)] != -1 || !isValidOutputJack(source))
        return 0;
    table_[static_cast<size_t>(jack)] = source;
    for (int v = 0; v < kMaxVoices; ++v)
        connectInput(jack, acquireOutput(source, v), v);
    return 0;
}

void PatchBay::disconnect(int32_t jack)
{
    if (!isValidInputJack(jack) || table_[static_cast<size_t>(jack)] == -1)
        return;
    // Saved before the entry is cleared, as the release below still needs it.
    const int32_t former = table_[static_cast<size_t>(jack)];
    table_[static_cast<size_t>(jack)] = -1;
    for (int v = 0; v < kMaxVoices; ++v)
        disconnectInput(jack, v);
    // Released only after every voice of the jack has let go of its buffer, one release per
    // acquire made in connect.
    for (int v = 0; v < kMaxVoices; ++v)
        releaseOutput(former, v);
}

int32_t PatchBay::source(int32_t jack) const
{
    return isValidInputJack(jack) ? table_[static_cast<size_t>(jack)] : -1;
}

void PatchBay::connectInput(int32_t jack, const SignalBuffer* buffer, int voice)
{
    if (!isValidInputJack(jack))
        return;
    const JackRoute& route = kInputJacks[static_cast<size_t>(jack)];
    switch (route.module) {
    case ModuleId::Engine:
        engine_.connectInput(route.port, buffer, voice);
        break;
    case ModuleId::VoltageProcessorAm:
        // Each AM jack feeds a channel pair, except the last, which feeds channel 6 alone.
        engine_.voltageProcessor().connectAmInput(route.port, buffer, voice);
        if (jack != IN_AM_7_VOLTAGE_PROCESSOR)
            engine_.voltageProcessor().connectAmInput(route.port + 1, buffer, voice);
        break;
    default:
        module(route.module)->connectInput(route.port, buffer, voice);
        break;
    }
}

void PatchBay::disconnectInput(int32_t jack, int voice)
{
    if (!isValidInputJack(jack))
        return;
    const JackRoute& route = kInputJacks[static_cast<size_t>(jack)];
    switch (route.module) {
    case ModuleId::Engine:
        engine_.disconnectInput(route.port, voice);
        break;
    case ModuleId::VoltageProcessorAm:
        engine_.voltageProcessor().disconnectAmInput(route.port, voice);
        // Must mirror the pairing in connectInput, or the second channel would keep its buffer.
        if (jack != IN_AM_7_VOLTAGE_PROCESSOR)
            engine_.voltageProcessor().disconnectAmInput(route.port + 1, voice);
        break;
    default:
        module(route.module)->disconnectInput(route.port, voice);
        break;
    }
}

SignalBuffer* PatchBay::acquireOutput(int32_t source, int voice)
{
    // Also rejects -1, the table's mark for a free jack.
    if (!isValidOutputJack(source))
        return nullptr;
    const JackRoute& route = kOutputJacks[static_cast<size_t>(source)];
    if (route.module == ModuleId::Engine)
        return engine_.acquireOutput(route.port, voice);
    return module(route.module)->acquireOutput(route.port, voice);
}

void PatchBay::releaseOutput(int32_t source, int voice)
{
    if (!isValidOutputJack(source))
        return;
    const JackRoute& route = kOutputJacks[static_cast<size_t>(source)];
    if (route.module == ModuleId::Engine)
        engine_.releaseOutput(route.port);
    else
        module(route.module)->releaseOutput(route.port, voice);
}

} // namespace morvox
