/*
 * Runs VST 2 plug-ins in-process: it finds an entry point, creates instances, answers their
 * callbacks and drives them block by block. Callbacks arrive at a static function that knows only
 * the effect pointer, so a global table leads from each instance to its host, and a thread-local
 * pointer stands in while an instance is still being created. The order is load or attach, then
 * start, render and stop, and finally unload, which the destructor also calls. The WAV functions
 * at the end are independent of any plug-in.
 */
#include "VstHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace morvox::host {
namespace {

// The host the callback belongs to while an instance is being created (the plug-in calls back
// before the host has its effect pointer).
thread_local VstHost* tCreatingHost = nullptr;
// Guards gHosts, which all hosts in the process share. It must not be held while calling into a
// plug-in, because a callback made from there takes it again in hostOf.
std::mutex gHostsMutex;
std::vector<std::pair<vst2::AEffect*, VstHost*>> gHosts;

// Gives null for an effect that is not registered yet or has already been closed.
VstHost* hostOf(vst2::AEffect* effect)
{
    std::lock_guard lock(gHostsMutex);
    for (auto& [e, h] : gHosts)
        if (e == effect)
            return h;
    return nullptr;
}

} // namespace

VstHost::VstHost() = default;

VstHost::~VstHost() { unload(); }

// The effect pointer is tried first. A null or unregistered one falls back to the host creating an
// instance on this same thread; a callback from another thread during creation does not find that
// host.
vst2::VstIntPtr VstHost::callback(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                  vst2::VstIntPtr value, void* ptr, float opt)
{
    VstHost* host = effect ? hostOf(effect) : nullptr;
    if (!host)
        host = tCreatingHost;
    // With no host to ask, the version is still answered and every other request gets 0.
    if (!host)
        return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

vst2::VstIntPtr VstHost::answer(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                float opt)
{
    {
        // The lock covers only the recording. It is released before answerOverride runs, so an
        // override may call calls() or countCalls() without deadlock.
        std::lock_guard lock(callsMutex_);
        calls_.push_back({opcode, index, value, opt, std::this_thread::get_id()});
    }
    // An empty optional means the override has no opinion, and the switch below answers as usual.
    if (answerOverride)
        if (const auto a = answerOverride(opcode, ptr))
            return *a;
    switch (opcode) {
    case vst2::audioMasterVersion: return versionAnswer;
    case vst2::audioMasterWantMidi: return 1;
    case vst2::audioMasterGetTime:
        if (!timeInfoAvailable)
            return 0;
        // The plug-in receives a pointer to this member, not a copy, so the contents last until
        // the next time request overwrites them.
        timeInfo_ = vst2::VstTimeInfo{};
        timeInfo_.samplePos = samplePos_;
        timeInfo_.sampleRate = sampleRate_;
        timeInfo_.tempo = tempo;
        // Seconds times beats per second: at sample 44100, rate 44100 and tempo 120 this is 1 *
        // 120 / 60 = 2 quarter notes.
        timeInfo_.ppqPos = samplePos_ / sampleRate_ * tempo / 60.0;
        timeInfo_.timeSigNumerator = 4;
        timeInfo_.timeSigDenominator = 4;
        timeInfo_.flags = vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstTransportPlaying;
        return reinterpret_cast<vst2::VstIntPtr>(&timeInfo_);
    case vst2::audioMasterGetSampleRate: return static_cast<vst2::VstIntPtr>(sampleRate_);
    case vst2::audioMasterGetBlockSize: return blockSize_;
    case vst2::audioMasterGetVendorString: vst2::copyHostString(static_cast<char*>(ptr), vendor.c_str(), 64); return 1;
    case vst2::audioMasterGetProductString: vst2::copyHostString(static_cast<char*>(ptr), product.c_str(), 64); return 1;
    case vst2::audioMasterGetVendorVersion: return 1;
    case vst2::audioMasterAutomate:
    case vst2::audioMasterBeginEdit:
    case vst2::audioMasterEndEdit:
    case vst2::audioMasterUpdateDisplay:
    case vst2::audioMasterSizeWindow:
    case vst2::audioMasterIOChanged: return 1;
    default: (void)index; (void)value; return 0;
    }
}

// Whatever was loaded before is closed first, even if the new library then fails to open. RTLD_NOW
// resolves the symbols here, so a missing one is reported as a load error and not met later during
// a call.
bool VstHost::load(const std::string& path)
{
    unload();
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        error_ = dlerror();
        return false;
    }
    entry_ = reinterpret_cast<Entry>(dlsym(library_, "VSTPluginMain"));
    // Older VST 2 plug-ins export their entry point as "main", so that name is tried second.
    if (!entry_)
        entry_ = reinterpret_cast<Entry>(dlsym(library_, "main"));
    if (!entry_) {
        error_ = "no VST entry point in " + path;
        return false;
    }
    return createFirst();
}

bool VstHost::attach(Entry entry)
{
    unload();
    entry_ = entry;
    return createFirst();
}

// Expects entry_ to be set and no instance to exist, which the unload() in load and attach sees
// to. The magic number is checked before anything is dispatched, so effOpen goes only to a
// structure that identifies itself as a VST effect.
bool VstHost::createFirst()
{
    effect_ = createInstance();
    if (!effect_) {
        error_ = "the plug-in refused to create an instance";
        return false;
    }
    if (effect_->magic != vst2::kEffectMagic) {
        error_ = "bad effect magic";
        return false;
    }
    dispatch(vst2::effOpen);
    return true;
}

// The first instance becomes effect_ and later ones go to extra_. This function does not send
// effOpen: createFirst does so for the first instance, and a caller opens further ones through
// their own dispatcher.
vst2::AEffect* VstHost::createInstance()
{
    if (!entry_)
        return nullptr;
    // A guard object, so that the thread's pointer is cleared on return and also when the entry
    // point throws.
    struct Creating {
        explicit Creating(VstHost* h) { tCreatingHost = h; }
        ~Creating() { tCreatingHost = nullptr; }
    } creating(this);
    vst2::AEffect* e = entry_(&VstHost::callback);
    if (e) {
        std::lock_guard lock(gHostsMutex);
        gHosts.emplace_back(e, this);
        if (!effect_)
            effect_ = e;
        else
            extra_.push_back(e);
    }
    return e;
}

// The instance stays registered until effClose has returned, so callbacks it makes while closing
// still reach this host. After that the pointer serves only as a key and is not followed. Closing
// the first instance leaves effect_ null, and the next one created takes its place.
void VstHost::close(vst2::AEffect* e)
{
    if (!e)
        return;
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f);
    if (e == effect_)
        effect_ = nullptr;
    std::erase(extra_, e);
    std::lock_guard lock(gHostsMutex);
    std::erase_if(gHosts, [e](const auto& p) { return p.first == e; });
}

void VstHost::unload()
{
    // Sends effClose only. The member function of the same name also erases from extra_, which
    // would invalidate the loop below.
    auto close = [](vst2::AEffect* e) { e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f); };
    for (vst2::AEffect* e : extra_)
        close(e);
    extra_.clear();
    if (effect_) {
        close(effect_);
        effect_ = nullptr;
    }
    {
        // Registrations go after the closing calls, which may still call back, and before the
        // library is unmapped.
        std::lock_guard lock(gHostsMutex);
        std::erase_if(gHosts, [this](const auto& p) { return p.second == this; });
    }
    // The plug-in's code must stay mapped until every instance is closed, so this comes last.
    // After attach there is no library and nothing to unmap.
    if (library_) {
        dlclose(library_);
        library_ = nullptr;
    }
    entry_ = nullptr;
}

// Reaches the first instance only, and gives 0 when there is none.
vst2::VstIntPtr VstHost::dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                  float opt)
{
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

// The buffer has at least 256 bytes whatever size is asked for, so a request for 64 still leaves
// room for a plug-in that writes more. The last byte is zeroed afterwards, which ends the text
// even if the plug-in filled the buffer.
std::string VstHost::getString(vst2::VstInt32 opcode, vst2::VstInt32 index, size_t size)
{
    std::vector<char> buffer(std::max<size_t>(size, 256), 0);
    dispatch(opcode, index, 0, buffer.data());
    buffer.back() = 0;
    return buffer.data();
}

// The dispatcher takes a pointer to writable memory, so the text is passed as a copy.
vst2::VstIntPtr VstHost::canDo(const char* text)
{
    std::string copy(text);
    return dispatch(vst2::effCanDo, 0, 0, copy.data());
}

// Rate and block size are sent before the plug-in is switched on, as VST 2 expects them to change
// only while it is off. The sample position is not reset, so time runs on from earlier renders.
void VstHost::start(float sampleRate, int blockSize)
{
    sampleRate_ = sampleRate;
    blockSize_ = std::max(1, blockSize);  // rendering advances a block at a time
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(vst2::effSetBlockSize, 0, blockSize_);
    dispatch(vst2::effMainsChanged, 0, 1);
}

void VstHost::stop() { dispatch(vst2::effMainsChanged, 0, 0); }

// The empty vector makes the right input silent; the left input is not copied to it.
void VstHost::render(std::vector<MidiMessage> midi, const std::vector<float>& inputLeft, std::vector<float>& left,
                     std::vector<float>& right, int frames)
{
    render(std::move(midi), inputLeft, {}, left, right, frames);
}

// Needs a loaded effect, as processReplacing is called without a check. The outputs are cleared
// before the inputs are read, so they must not be the same vectors.
void VstHost::render(std::vector<MidiMessage> midi, const std::vector<float>& inputLeft,
                     const std::vector<float>& inputRight, std::vector<float>& left, std::vector<float>& right,
                     int frames)
{
    left.assign(static_cast<size_t>(frames), 0.0f);
    right.assign(static_cast<size_t>(frames), 0.0f);
    std::vector<float> inL(static_cast<size_t>(blockSize_)), inR(static_cast<size_t>(blockSize_));
    // The block loop walks the events once, so they must be in time order. The stable sort keeps
    // events of the same frame in the order given, such as a note-off ahead of a note-on.
    std::stable_sort(midi.begin(), midi.end(), [](const auto& a, const auto& b) { return a.deltaFrames < b.deltaFrames; });
    size_t next = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int done = 0; done < frames;) {
        const int n = std::min(blockSize_, frames - done);
        // Waiting for a time counted from the start, and not for a block's length, keeps delays
        // from adding up. At 44100 Hz the block at frame 441 is due 10 ms after the start.
        if (pacedInRealTime)
            std::this_thread::sleep_until(started + std::chrono::duration<double>(double(done) / double(sampleRate_)));
        std::vector<vst2::VstMidiEvent> events;
        // Takes the events before this block's end and makes their offsets relative to its start:
        // with blocks of 512, an event at 700 goes into the second block at 188. A negative offset
        // becomes 0, and events at or beyond frames are not sent.
        while (next < midi.size() && midi[next].deltaFrames < done + n) {
            vst2::VstMidiEvent ev{};
            ev.type = vst2::kVstMidiType;
            ev.byteSize = sizeof(ev);
            ev.deltaFrames = std::max(0, midi[next].deltaFrames - done);
            ev.midiData[0] = static_cast<char>(midi[next].status);
            ev.midiData[1] = static_cast<char>(midi[next].data1);
            ev.midiData[2] = static_cast<char>(midi[next].data2);
            events.push_back(ev);
            ++next;
        }
        if (!events.empty()) {
            // VstEvents is a header followed by pointers, so its storage is sized at run time. The
            // pointers lead into events, which must therefore not grow from here until the
            // dispatch returns.
            std::vector<unsigned char> storage(sizeof(vst2::VstEvents) + events.size() * sizeof(vst2::VstEvent*));
            auto* list = reinterpret_cast<vst2::VstEvents*>(storage.data());
            list->numEvents = static_cast<vst2::VstInt32>(events.size());
            list->reserved = 0;
            for (size_t i = 0; i < events.size(); ++i)
                list->events[i] = reinterpret_cast<vst2::VstEvent*>(&events[i]);
            dispatch(vst2::effProcessEvents, 0, 0, list);
        }
        auto feed = [&](const std::vector<float>& from, std::vector<float>& to) {
            for (int i = 0; i < n; ++i) {
                const auto at = static_cast<size_t>(done + i);
                to[static_cast<size_t>(i)] = at < from.size() ? from[at] : 0.0f;
            }
        };
        feed(inputLeft, inL);
        feed(inputRight, inR);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {left.data() + done, right.data() + done};
        effect_->processReplacing(effect_, ins, outs, n);
        // Advanced only after processing, so a plug-in asking for the time during a block gets the
        // position of the block's first frame.
        samplePos_ += n;
        done += n;
    }
}

// The plug-in supplies a pointer to its own memory; the bytes are copied at once so the result
// does not depend on how long that memory lasts. No pointer or no positive size gives an empty
// vector.
std::vector<uint8_t> VstHost::getChunk()
{
    void* data = nullptr;
    const auto size = dispatch(vst2::effGetChunk, 0, 0, &data);
    if (!data || size <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

vst2::VstIntPtr VstHost::setChunk(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> copy = bytes;
    return dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(copy.size()), copy.data());
}

// Returns a copy, so a test can go through it while plug-in threads add further calls.
std::vector<HostCall> VstHost::calls() const
{
    std::lock_guard lock(callsMutex_);
    return calls_;
}

size_t VstHost::countCalls(vst2::VstInt32 opcode) const
{
    std::lock_guard lock(callsMutex_);
    return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const HostCall& c) { return c.opcode == opcode; }));
}

void VstHost::clearCalls()
{
    std::lock_guard lock(callsMutex_);
    calls_.clear();
}

bool VstHost::writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                       int sampleRate)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Channels of unequal length are cut to the shorter one.
    const uint32_t frames = static_cast<uint32_t>(std::min(left.size(), right.size()));
    const uint32_t dataBytes = frames * 2 * 4;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36. For 100 frames the data takes 800 bytes and this field holds 836.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate) * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        std::fwrite(&left[i], 4, 1, f);
        std::fwrite(&right[i], 4, 1, f);
    }
    const bool written = std::ferror(f) == 0;
    // The close comes first in the expression so that it happens even after a write error, and its
    // own result counts because buffered data may only reach the disk then.
    return std::fclose(f) == 0 && written;
}

VstHost::Wav VstHost::readWav(const std::string& path)
{
    Wav wav;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        wav.error = "cannot open it";
        return wav;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    // Starts from a fresh Wav, so a sample rate already read does not survive into a failed
    // result.
    auto fail = [&wav](const char* why) {
        wav = Wav{};
        wav.error = why;
        return wav;
    };
    if (readError)
        return fail("cannot read it");
    // Assembles little-endian values from bytes, whatever the machine's order. Neither helper
    // checks bounds; the callers do.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    uint32_t format = 0, channels = 0, bits = 0;
    size_t data = 0, dataBytes = 0;
    // Walks the chunks after the 12-byte header, skipping unknown ones, and stops at the data. The
    // format chunk must therefore come earlier. A format chunk of 16 bytes at 12 puts the next
    // chunk at 12 + 8 + 16 = 36.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size()) {
            format = u16(body);
            channels = u16(body + 2);
            wav.sampleRate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the format in the first two bytes of its sub-format.
            if (format == 0xFFFE && size >= 40 && body + 26 <= bytes.size())
                format = u16(body + 24);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            data = body;
            dataBytes = std::min<size_t>(size, bytes.size() - body);
            break;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;
    if (!pcm && !ieee)
        return fail("not 16-, 24- or 32-bit PCM or 32-bit float");
    if (channels < 1 || wav.sampleRate <= 0)
        return fail("no channels or no sample rate");
    if (data == 0)
        return fail("no sound data");
    // The checks above rule out a zero divisor. An incomplete last frame is dropped: 20 bytes of
    // 24-bit stereo, at 6 bytes a frame, give 3 frames.
    const size_t width = bits / 8, frame = width * channels, frames = dataBytes / frame;
    auto sample = [&](size_t at) -> float {
        const uint8_t* b = bytes.data() + at;
        if (ieee) {
            float v;
            std::memcpy(&v, b, 4);
            return std::isfinite(v) ? v : 0.0f;
        }
        if (bits == 16)
            return static_cast<float>(static_cast<int16_t>(b[0] | b[1] << 8)) / 32768.0f;
        if (bits == 24) {
            // The three bytes go into the top of the word so that the shift back down carries the
            // sign: FF FF FF becomes FFFFFF00, which is -256, and then -1.
            const uint32_t v = uint32_t{b[0]} << 8 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 24;
            return static_cast<float>(static_cast<int32_t>(v) >> 8) / 8388608.0f;
        }
        return static_cast<float>(static_cast<int32_t>(u32(at))) / 2147483648.0f;
    };
    wav.left.resize(frames);
    wav.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        wav.left[i] = sample(data + i * frame);
        wav.right[i] = sample(data + i * frame + (channels > 1 ? width : 0));
    }
    return wav;
}

} // namespace morvox::host
