#pragma once
// Measurements of rendered stereo audio, as a listener's meters give them: BS.1770 integrated
// loudness, sample peaks, L/R correlation, long-term third-octave spectra, the partials of a
// steady stretch, onset over body, and short-time levels.
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace morvox::test::audio {

using Samples = std::vector<float>;

inline double toDb(double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -200.0; }
inline double powerDb(double power) { return power > 0.0 ? 10.0 * std::log10(power) : -200.0; }

inline float peak(const Samples& left, const Samples& right, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min({to, left.size(), right.size()}); ++i)
        p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
    return p;
}

inline bool finite(const Samples& left, const Samples& right)
{
    for (size_t i = 0; i < left.size() && i < right.size(); ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            return false;
    return true;
}

inline double rms(const Samples& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

inline double correlation(const Samples& left, const Samples& right, size_t from = 0, size_t to = SIZE_MAX)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = from; i < std::min({to, left.size(), right.size()}); ++i) {
        lr += double(left[i]) * right[i];
        ll += double(left[i]) * left[i];
        rr += double(right[i]) * right[i];
    }
    return ll > 0.0 && rr > 0.0 ? lr / std::sqrt(ll * rr) : 1.0;
}

// A direct-form biquad in double precision.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting of BS.1770 at any rate: its high shelf and high-pass from their analogue
// prototypes (at 48 kHz these give the coefficients the recommendation lists).
inline std::array<Biquad, 2> kWeighting(double rate)
{
    const double pi = 3.14159265358979323846;
    std::array<Biquad, 2> k{};
    {
        const double gain = 3.99984385397, q = 0.7071752369554193, fc = 1681.9744509555319;
        const double a = std::pow(10.0, gain / 40.0), w = 2.0 * pi * fc / rate, alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w), s = 2.0 * std::sqrt(a) * alpha;
        const double a0 = (a + 1) - (a - 1) * c + s;
        k[0] = {a * ((a + 1) + (a - 1) * c + s) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
                a * ((a + 1) + (a - 1) * c - s) / a0, 2 * ((a - 1) - (a + 1) * c) / a0, ((a + 1) - (a - 1) * c - s) / a0};
    }
    {
        const double q = 0.5003270373253953, fc = 38.13547087613982;
        const double w = 2.0 * pi * fc / rate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1 + alpha;
        k[1] = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    return k;
}

// Integrated loudness in LUFS (BS.1770-4): K-weighted mean squares of 400 ms blocks every 100 ms,
// gated at -70 LUFS and then 10 LU below the mean of what passed.
inline double integratedLoudness(const Samples& left, const Samples& right, double rate)
{
    std::vector<double> zl(left.size()), zr(right.size());
    for (auto [in, out] : {std::pair{&left, &zl}, std::pair{&right, &zr}}) {
        auto k = kWeighting(rate);
        for (size_t i = 0; i < in->size(); ++i) {
            const double y = k[1](k[0]((*in)[i]));
            (*out)[i] = y * y;
        }
    }
    const size_t block = size_t(0.4 * rate), hop = size_t(0.1 * rate);
    std::vector<double> powers;
    for (size_t from = 0; from + block <= zl.size(); from += hop) {
        double sum = 0.0;
        for (size_t i = from; i < from + block; ++i)
            sum += zl[i] + zr[i];
        powers.push_back(sum / double(block));
    }
    auto loudness = [](double power) { return -0.691 + powerDb(power); };
    auto gatedMean = [&](double threshold) {
        double sum = 0.0;
        int n = 0;
        for (double p : powers)
            if (loudness(p) > threshold) {
                sum += p;
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    const double relative = loudness(gatedMean(-70.0)) - 10.0;
    return loudness(gatedMean(std::max(-70.0, relative)));
}

// Power spectrum (|X|^2 of a Hann-windowed stretch, zero-padded to fftSize) of a mono signal.
inline std::vector<double> powerSpectrum(const float* x, size_t n, size_t fftSize)
{
    const double pi = 3.14159265358979323846;
    std::vector<float> in(fftSize, 0.0f);
    for (size_t i = 0; i < n && i < fftSize; ++i)
        in[i] = float(x[i] * (0.5 - 0.5 * std::cos(2.0 * pi * (double(i) + 0.5) / double(n))));
    Eigen::FFT<float> fft;
    std::vector<std::complex<float>> out;
    fft.fwd(out, in);
    std::vector<double> p(fftSize / 2 + 1);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = std::norm(out[i]);
    return p;
}

// Long-term spectrum of both channels (Welch: Hann frames of 8192, half overlapping), summed into
// the third-octave bands from 50 Hz to 16 kHz and given in dB relative to their total.
inline constexpr int kThirdOctaveBands = 26;
inline std::array<double, kThirdOctaveBands> thirdOctaveSpectrum(const Samples& left, const Samples& right, double rate)
{
    constexpr size_t kFrame = 8192;
    std::vector<double> sum(kFrame / 2 + 1, 0.0);
    for (const Samples* channel : {&left, &right})
        for (size_t from = 0; from + kFrame <= channel->size(); from += kFrame / 2) {
            const auto p = powerSpectrum(channel->data() + from, kFrame, kFrame);
            for (size_t i = 0; i < p.size(); ++i)
                sum[i] += p[i];
        }
    std::array<double, kThirdOctaveBands> bands{};
    double total = 0.0;
    for (int b = 0; b < kThirdOctaveBands; ++b) {
        const double centre = 50.0 * std::pow(2.0, b / 3.0);
        const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        for (size_t i = 0; i < sum.size(); ++i) {
            const double f = double(i) * rate / double(kFrame);
            if (f >= lo && f < hi)
                bands[size_t(b)] += sum[i];
        }
        total += bands[size_t(b)];
    }
    for (double& band : bands)
        band = std::max(-80.0, powerDb(band / std::max(total, 1e-30)));
    return bands;
}

// Mean absolute difference of two level-normalised spectra, in dB.
inline double spectrumDistance(const std::array<double, kThirdOctaveBands>& a,
                               const std::array<double, kThirdOctaveBands>& b)
{
    double sum = 0.0;
    for (int i = 0; i < kThirdOctaveBands; ++i)
        sum += std::fabs(a[size_t(i)] - b[size_t(i)]);
    return sum / kThirdOctaveBands;
}

struct Partial {
    double frequency;
    double levelDb;  // relative to the strongest partial
};

// The partials of a steady stretch of a mono signal between 25 Hz and 8 kHz that lie within
// rangeDb of the strongest, lowest first (local maxima of the zero-padded spectrum, the
// frequency refined by a parabola through the three bins in dB).
inline std::vector<Partial> partials(const Samples& mono, size_t from, size_t length, double rate, double rangeDb)
{
    constexpr size_t kPad = 4;
    const size_t fftSize = length * kPad;
    const auto p = powerSpectrum(mono.data() + from, length, fftSize);
    const double binHz = rate / double(fftSize);
    const size_t lo = size_t(25.0 / binHz), hi = std::min(p.size() - 2, size_t(8000.0 / binHz));
    double strongest = 0.0;
    for (size_t i = lo; i <= hi; ++i)
        strongest = std::max(strongest, p[i]);
    std::vector<Partial> found;
    for (size_t i = lo; i <= hi; ++i) {
        if (!(p[i] > p[i - 1] && p[i] >= p[i + 1]) || p[i] < strongest * std::pow(10.0, -rangeDb / 10.0))
            continue;
        const double a = powerDb(p[i - 1]), b = powerDb(p[i]), c = powerDb(p[i + 1]);
        const double d = a - 2 * b + c;
        const double offset = d < 0.0 ? 0.5 * (a - c) / d : 0.0;
        found.push_back({(double(i) + offset) * binHz, powerDb(p[i] / strongest)});
    }
    return found;
}

// Levels of short frames (RMS of both channels, in dB), one per hop.
inline std::vector<double> frameLevels(const Samples& left, const Samples& right, size_t frame, size_t hop)
{
    std::vector<double> levels;
    for (size_t from = 0; from + frame <= left.size(); from += hop) {
        double sum = 0.0;
        for (size_t i = from; i < from + frame; ++i)
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        levels.push_back(powerDb(sum / double(2 * frame)));
    }
    return levels;
}

// How far the first peak of a note (within 10 ms of its start) stands above the body 20 ms after
// that peak (the largest sample over the following 5 ms), in dB.
inline double onsetOverBody(const Samples& left, const Samples& right, size_t noteStart, double rate)
{
    const size_t ms = size_t(rate / 1000.0);
    float onset = 0.0f;
    size_t at = noteStart;
    for (size_t i = noteStart; i < noteStart + 10 * ms && i < left.size(); ++i) {
        const float v = std::max(std::fabs(left[i]), std::fabs(right[i]));
        if (v > onset) {
            onset = v;
            at = i;
        }
    }
    const float body = peak(left, right, at + 20 * ms, at + 25 * ms);
    return toDb(onset) - toDb(body);
}

} // namespace morvox::test::audio
