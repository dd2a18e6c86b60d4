/*
 * Measures a clip's length, RMS, peak and the levels at its two ends in linear units, and turns
 * length, RMS and peak into one line of text, converting to decibels only there.
 */
#include <cmath>
#include <cstdio>

#include "synth.h"

namespace synth {

ClipStats Analyse(const platform::AudioClip& clip) {
    ClipStats st;
    st.seconds = clip.length();
    // An empty clip keeps the other defaults; going on would divide by zero and call front() and
    // back() on an empty vector.
    if (clip.samples.empty()) return st;
    double sum = 0;
    for (float v : clip.samples) {
        sum += static_cast<double>(v) * v;
        st.peak = std::max(st.peak, static_cast<double>(std::abs(v)));
    }
    st.rms = std::sqrt(sum / static_cast<double>(clip.samples.size()));
    st.seamJump = std::abs(static_cast<double>(clip.samples.back()) - clip.samples.front());
    // Two milliseconds at each end: 48000 Hz stereo gives 96 * 2 = 192 samples. The cap at the
    // clip's size keeps the backward index below in range.
    const size_t edge =
        std::min(clip.samples.size(), static_cast<size_t>(clip.sampleRate / 500 * clip.channels));
    for (size_t i = 0; i < edge; ++i) {
        st.edgeLevel = std::max(st.edgeLevel, static_cast<double>(std::abs(clip.samples[i])));
        st.edgeLevel =
            std::max(st.edgeLevel, static_cast<double>(std::abs(clip.samples[clip.samples.size() - 1 - i])));
    }
    return st;
}

std::string FormatStats(const std::string& name, const ClipStats& st) {
    // Zero has no finite logarithm, so silence shows as -120; 0.5 gives about -6.0.
    auto db = [](double v) { return v > 0 ? 20.0 * std::log10(v) : -120.0; };
    char line[160];
    // A very long name is cut to fit the buffer, not overrun.
    std::snprintf(line, sizeof line, "%-18s %7.3f s  RMS %6.1f dBFS  peak %6.1f dBFS", name.c_str(),
                  st.seconds, db(st.rms), db(st.peak));
    return line;
}

}  // namespace synth
