// The instruments: small synthesisers that render one sample each.
#include <algorithm>
#include <cmath>

#include "modgen.h"

namespace modgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Rates at which samples are rendered. MOD: the rate of ProTracker's C-2 (period 428), where a
// 32-byte cycle is the C of octave 4; S3M: 64 bytes per cycle of a true C4 (261.63 Hz).
constexpr double kModRate = 7093789.2 / (2 * 428);
constexpr double kS3mRate = 16744.0;

struct Noise {
    uint32_t s = 0x2545F491;
    double next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
};

// Band-limited sawtooth / square by their partials.
double saw(double phase, double f, double rate) {
    double v = 0;
    for (int k = 1; k * f < rate * 0.45; k++) v += std::sin(k * phase) / k;
    return v;
}
double square(double phase, double f, double rate, double duty) {
    // A pulse of the given duty cycle as the difference of two sawtooths.
    return saw(phase, f, rate) - saw(phase - 2 * kPi * duty, f, rate);
}

void to_pcm(const std::vector<double>& v, Sample* out) {
    double peak = 1e-9;
    for (double x : v) peak = std::max(peak, std::fabs(x));
    out->pcm.resize(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        out->pcm[i] = static_cast<int8_t>(std::lround(v[i] / peak * 118));
    }
}

}  // namespace

bool synthesise(const Instrument& ins, const std::string& format, Sample* out) {
    *out = Sample{};
    const bool mod = format == "mod";
    const double rate = mod ? kModRate : kS3mRate;
    const double c4_cycle = mod ? 32 : 64;
    out->rate = rate;
    // The pitch the sample sounds at its own rate, and a drum's design rate: the rate at which
    // it will be played (its note relative to its root).
    const double f_root = rate / c4_cycle * std::pow(2.0, ins.root / 12.0);
    const double play_rate = rate * std::pow(2.0, (ins.drum_note - ins.root) / 12.0);
    const double cycle = rate / f_root;
    std::vector<double> v;
    Noise noise;
    const std::string& s = ins.synth;
    if (s == "square" || s == "pulse" || s == "saw") {
        // Sustained tones: whole cycles, looped; a short brighter attack before the loop.
        int cycles = 16;
        size_t len = static_cast<size_t>(std::lround(cycle * cycles));
        size_t attack = static_cast<size_t>(std::lround(cycle * 8));
        for (size_t i = 0; i < attack + len; i++) {
            double ph = 2 * kPi * f_root * static_cast<double>(i) / rate;
            double x = s == "saw" ? saw(ph, f_root, rate)
                                  : square(ph, f_root, rate, s == "pulse" ? 0.25 : 0.5);
            if (i < attack) x *= 1.0 + 0.4 * (1.0 - static_cast<double>(i) / attack);
            v.push_back(x);
        }
        out->loop_start = attack;
        out->loop_len = len;
    } else if (s == "pad") {
        // Two sawtooths a few cents apart: 128 and 129 cycles in one loop, so the beating loops.
        size_t len = static_cast<size_t>(std::lround(cycle * 128));
        for (size_t i = 0; i < len; i++) {
            double t = static_cast<double>(i) / static_cast<double>(len);
            double a = saw(2 * kPi * 128 * t, f_root, rate);
            double b = saw(2 * kPi * 129 * t, f_root * 129 / 128, rate);
            double sub = std::sin(2 * kPi * 64 * t);
            v.push_back(a + b + 0.6 * sub);
        }
        out->loop_start = 0;
        out->loop_len = len;
    } else if (s == "pluck") {
        // Karplus-Strong: a noise burst through a decaying averaging delay line.
        size_t period = static_cast<size_t>(std::lround(cycle));
        size_t len = static_cast<size_t>(rate * 1.4);
        std::vector<double> line(period);
        for (double& x : line) x = noise.next();
        // A darker start: smooth the burst once.
        for (size_t i = 1; i < period; i++) line[i] = 0.5 * (line[i] + line[i - 1]);
        for (size_t i = 0; i < len; i++) {
            size_t k = i % period;
            double x = line[k];
            line[k] = 0.996 * 0.5 * (x + line[(k + 1) % period]);
            v.push_back(x);
        }
    } else if (s == "bell") {
        // Two-operator FM with an inharmonic ratio, decaying.
        size_t len = static_cast<size_t>(rate * 2.0);
        for (size_t i = 0; i < len; i++) {
            double t = static_cast<double>(i) / rate;
            double env = std::exp(-t * 2.2);
            double m = 2.2 * env * std::sin(2 * kPi * f_root * 3.5 * t);
            v.push_back(env * std::sin(2 * kPi * f_root * t + m));
        }
    } else if (s == "kick") {
        size_t len = static_cast<size_t>(play_rate * 0.4);
        double ph = 0;
        for (size_t i = 0; i < len; i++) {
            double t = static_cast<double>(i) / play_rate;
            double f = 45 + 120 * std::exp(-t * 28);
            ph += 2 * kPi * f / play_rate;
            double click = t < 0.004 ? noise.next() * (1 - t / 0.004) * 0.5 : 0;
            v.push_back(std::sin(ph) * std::exp(-t * 7) + click);
        }
    } else if (s == "snare") {
        size_t len = static_cast<size_t>(play_rate * 0.25);
        double lp = 0;
        for (size_t i = 0; i < len; i++) {
            double t = static_cast<double>(i) / play_rate;
            lp += 0.6 * (noise.next() - lp);
            double tone = std::sin(2 * kPi * 185 * t) * std::exp(-t * 30);
            v.push_back(lp * std::exp(-t * 16) + 0.6 * tone);
        }
    } else if (s == "hat") {
        size_t len = static_cast<size_t>(play_rate * 0.09);
        double prev = 0;
        for (size_t i = 0; i < len; i++) {
            double t = static_cast<double>(i) / play_rate;
            double n = noise.next();
            v.push_back((n - prev) * std::exp(-t * 45));
            prev = n;
        }
    } else {
        return false;
    }
    to_pcm(v, out);
    return true;
}

}  // namespace modgen
