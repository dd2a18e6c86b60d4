// A speech-like voice: the text is read as Japanese syllables (morae); each becomes a consonant
// noise or closure and a voiced vowel made by three formant resonators over a glottal buzz. The
// loudness rises and falls once per syllable and drops to silence at spaces and punctuation, so a
// listener hears a murmured sentence and a mouth following its loudness opens and closes.
#include <array>
#include <cctype>

#include "dsp.h"
#include "synth.h"

namespace synth {
namespace {

constexpr int kRate = kSampleRate;

// Romaji of the hiragana block U+3041..U+3096 in code order ("x" marks the small letters).
constexpr const char* kKana =
    "xa a xi i xu u xe e xo o ka ga ki gi ku gu ke ge ko go sa za shi ji su zu se ze so zo ta da chi ji xtsu "
    "tsu "
    "zu te de to do na ni nu ne no ha ba pa hi bi pi fu bu pu he be pe ho bo po ma mi mu me mo xya ya xyu yu "
    "xyo "
    "yo ra ri ru re ro xwa wa wi we wo n vu xka xke";

// Splits kKana at the spaces. Read indexes the result by code point minus U+3041, so it must keep
// exactly 86 entries in code order; one missing word would shift the reading of every kana after
// it.
std::vector<std::string> KanaTable() {
    std::vector<std::string> table;
    std::string word;
    for (const char* c = kKana;; ++c) {
        // The terminator is handled like a space first, so the last word is stored before the loop
        // ends.
        if (*c == ' ' || *c == '\0') {
            if (!word.empty()) table.push_back(word);
            word.clear();
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    return table;
}

// The vowel decides the kind: with vowel 0 only the pause counts in Plan, otherwise the other
// fields describe a sound. The order of the fields matters, because Reader fills consonant and
// vowel by position.
struct Mora {
    std::string consonant;  // "" for a bare vowel
    char vowel = 'a';       // a i u e o, or 'N' for the syllabic nasal, or 0 for a pause
    double length = 1.0;    // in morae
    double pause = 0.0;     // seconds of silence (vowel 0)
    bool closure = false;   // a glottal stop before the next mora (small tsu)
    bool question = false;  // the phrase ends rising
    bool stress = false;    // the phrase ends stressed
    // Set by punctuation and at the end of the text, but not by a mere space. Plan then draws the
    // vowel out, and question and stress take effect only together with it.
    bool phraseEnd = false;
};

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte tell how many bytes follow: 0xE3 >> 4 is 14, so two. A
        // continuation byte or an impossible first byte gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Also catches a sequence cut off by the end of the text, which keeps the reads of text[i
        // + k] below within bounds.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            ++i;  // a stray byte is skipped
            continue;
        }
        // The mask leaves the payload bits of the first byte. For E3 81 82 that is 3, then 3 << 6
        // | 1 = 0xC1, then 0xC1 << 6 | 2 = 0x3042, the kana "a".
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((n & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (n & 0x3F);
        }
        // After a bad sequence only one byte is skipped, so a valid character that starts inside
        // it is still found.
        i += ok ? static_cast<size_t>(extra) + 1 : 1;
        if (ok) out.push_back(cp);
    }
    return out;
}

bool IsVowel(char c) {
    return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o';
}

// Builds the list of morae in text order. Small kana, long marks and punctuation do not stand
// alone but amend the last mora, so the calls must follow the order of the characters.
class Reader {
  public:
    std::vector<Mora> morae;

    // Takes one entry of the kana table, which must not be empty since its first and last letters
    // are read unchecked.
    void Syllable(const std::string& romaji) {
        if (romaji == "n") return Push({"", 'N'});
        if (romaji == "xtsu") {
            if (!morae.empty()) morae.back().closure = true;
            return;
        }
        if (romaji[0] == 'x' && romaji.size() >= 2) {
            // Small kana change the syllable before: ki + ya = kya, fu + a = fa.
            const std::string small = romaji.substr(1);
            const char vowel = small.back();
            // After a pause, after the nasal or at the start there is no syllable to change, so
            // the small kana becomes one of its own: a lone small "ya" is pushed as "y" + 'a'.
            if (!morae.empty() && morae.back().vowel != 0 && morae.back().vowel != 'N') {
                Mora& m = morae.back();
                // For ki + small ya the consonant "k" becomes "ky" and the vowel 'a'. Plan later
                // takes the trailing y off again and plays it as a glide.
                if (small.size() >= 2 && small[0] == 'y') m.consonant += "y";
                m.vowel = vowel;
                return;
            }
            return Push({small.size() >= 2 ? small.substr(0, small.size() - 1) : "", vowel});
        }
        // The last letter is the vowel and the rest the consonant: "shi" gives "sh" and 'i', "a"
        // gives an empty consonant.
        Push({romaji.substr(0, romaji.size() - 1), romaji.back()});
    }

    void Lengthen() {
        // Repeated marks add up, one mora each. After a pause or at the start there is nothing to
        // hold, and the mark is ignored.
        if (!morae.empty() && morae.back().vowel != 0) morae.back().length += 1.0;
    }

    void Pause(double seconds, bool end, bool question = false, bool stress = false) {
        // The flags go to the last sound before the pause. Only the first mark after a sound gets
        // this far, since the next one finds a pause at the back.
        if (!morae.empty() && morae.back().vowel != 0) {
            morae.back().question = morae.back().question || question;
            morae.back().stress = morae.back().stress || stress;
            morae.back().phraseEnd = morae.back().phraseEnd || end;
        }
        // Neighbouring marks merge into one pause of the longest length, so a row of dots is no
        // longer than a single one. "!?" gives 0.32 s and keeps the stress from the "!".
        if (!morae.empty() && morae.back().vowel == 0) {
            morae.back().pause = std::max(morae.back().pause, seconds);
            return;
        }
        Mora m;
        m.vowel = 0;
        m.pause = seconds;
        morae.push_back(m);
    }

    // Plain letters are read as romaji: consonants gather until a vowel.
    void Romaji(const std::string& word) {
        // Expects lower-case letters, as Read passes them. Consonants still waiting when the word
        // ends have no vowel and are dropped.
        std::string consonants;
        for (size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            if (IsVowel(c)) {
                Push({consonants, c});
                consonants.clear();
            } else if (c == 'n' && (i + 1 == word.size() || (!IsVowel(word[i + 1]) && word[i + 1] != 'y'))) {
                if (!consonants.empty() && consonants != "n") consonants.clear();
                // An n at the end of the word or before a letter other than a vowel or y is a mora
                // of its own: "konnichiwa" gives ko, N, ni, chi, wa, while "nyu" stays one
                // syllable.
                Push({"", 'N'});
                consonants.clear();
            } else if (!consonants.empty() && consonants.back() == c) {
                // The second letter is not gathered, so "kitte" becomes ki with a closure, then
                // te.
                if (!morae.empty()) morae.back().closure = true;  // a doubled consonant
            } else {
                consonants += c;
            }
        }
    }

    // Characters without a reading (kanji and the like) become two made-up syllables each.
    void Unknown(uint32_t cp) {
        static const char* const kOnsets[] = {"k", "s", "t", "n", "h", "m", "r", "g", "d", "sh", "", "y"};
        static const char kVowels[] = {'a', 'i', 'u', 'e', 'o'};
        // Hashing the code point gives a character the same two syllables wherever it appears.
        uint64_t h = Hash(std::to_string(cp));
        for (int k = 0; k < 2; ++k) {
            std::string onset = kOnsets[h % 12];
            char vowel = kVowels[(h / 12) % 5];
            // Japanese has no plain "yi" or "ye" syllable, so these become "ya".
            if (onset == "y" && (vowel == 'i' || vowel == 'e')) vowel = 'a';
            Push({onset, vowel});
            // 12 onsets times 5 vowels use up one base-60 digit of the hash; dividing by 60 brings
            // up the next digit for the second syllable.
            h /= 60;
        }
    }

  private:
    void Push(Mora m) { morae.push_back(std::move(m)); }
};

std::vector<Mora> Read(const std::string& text) {
    // Built on the first call. C++ guards the initialisation of a local static, which matters
    // because WriteVoiceClips runs MakeVoice on several threads.
    static const std::vector<std::string> kana = KanaTable();
    Reader reader;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) reader.Romaji(word);
        word.clear();
    };
    for (uint32_t cp : DecodeUtf8(text)) {
        // The range test comes first because isalpha is defined only for EOF and values that fit
        // an unsigned char.
        if (cp < 0x80 && std::isalpha(static_cast<int>(cp))) {
            word += static_cast<char>(std::tolower(static_cast<int>(cp)));
            continue;
        }
        // The gathered word has to be read before the character that ended it, or a pause would
        // land in front of the word.
        flush();
        if (cp >= 0x3041 && cp <= 0x3096) {
            reader.Syllable(kana[cp - 0x3041]);
        } else if (cp >= 0x30A1 && cp <= 0x30F6) {
            // Katakana run parallel to hiragana in Unicode, so one table serves both: U+30A2 and
            // U+3042 both give index 1, "a".
            reader.Syllable(kana[cp - 0x30A1]);
        } else if (cp == 0x30FC || cp == 0x301C || cp == 0xFF5E || cp == '~') {
            reader.Lengthen();
        } else if (cp == ' ' || cp == 0x3000 || cp == 0x30FB) {
            // A short gap that does not end the phrase: the syllable before it is not lengthened,
            // though Plan starts its pitch fall anew after any pause.
            reader.Pause(0.07, false);
        } else if (cp == ',' || cp == 0x3001 || cp == 0xFF0C) {
            reader.Pause(0.18, true);
        } else if (cp == '?' || cp == 0xFF1F) {
            reader.Pause(0.32, true, true);
        } else if (cp == '!' || cp == 0xFF01) {
            reader.Pause(0.3, true, false, true);
        } else if (cp == '.' || cp == 0x3002 || cp == 0x2026 || cp == 0xFF0E) {
            reader.Pause(0.3, true);
        } else if ((cp >= '0' && cp <= '9') || (cp >= 0x3400 && cp <= 0x9FFF) ||
                   (cp >= 0xF900 && cp <= 0xFAFF)) {
            reader.Unknown(cp);
        }
        // Other marks (brackets, symbols, newlines) are not spoken.
    }
    flush();
    // Text that ends without punctuation still closes like a sentence, with a lengthened last
    // vowel.
    if (!reader.morae.empty() && reader.morae.back().vowel != 0) reader.morae.back().phraseEnd = true;
    return reader.morae;
}

using Formants = std::array<double, 3>;

// Resonance centres in Hz, before MakeVoice scales them by the formant setting. Pauses do not get
// here, as Plan skips them first.
Formants VowelFormants(char vowel) {
    switch (vowel) {
        case 'a':
            return {820, 1350, 2850};
        case 'i':
            return {330, 2650, 3300};
        case 'u':
            return {380, 1450, 2650};
        case 'e':
            return {520, 2200, 2950};
        case 'o':
            return {500, 900, 2800};
        default:
            return {280, 1650, 2700};  // the nasal hum
    }
}

// One piece of the sound: everything is a target that the generator glides toward.
struct Segment {
    double seconds = 0;
    double voice = 0;       // loudness of the buzz
    double noise = 0;       // loudness of the consonant noise
    double noiseHz = 3000;  // centre of the noise band
    double noiseQ = 1.0;
    bool aspirate = false;  // noise goes through the formants (h, f)
    Formants formants{500, 1500, 2500};
    double f0 = 1.0;        // factor on the speaker's base pitch
    double attack = 0.012;  // how fast the loudness follows (seconds)
};

std::vector<Segment> Plan(const std::vector<Mora>& morae, const VoiceParams& p, Rng& rng) {
    std::vector<Segment> plan;
    // 0.125 s per mora at rate 1, eight a second; rate 2 gives 0.0625 s. The clamp keeps a rate of
    // zero from dividing and a tiny one from making a huge clip.
    const double moraSeconds = 0.125 / std::clamp(p.rate, 0.3, 3.0);
    plan.push_back({0.05});
    // The pitch falls across each phrase and takes a small accent per word.
    size_t phraseStart = 0;
    for (size_t i = 0; i < morae.size(); ++i) {
        const Mora& m = morae[i];
        if (m.vowel == 0) {
            plan.push_back({m.pause});
            phraseStart = i + 1;
            continue;
        }
        // Looks ahead to the last sound before the next pause, so the pitch fall can be spread
        // over the whole phrase.
        size_t phraseEnd = i;
        while (phraseEnd + 1 < morae.size() && morae[phraseEnd + 1].vowel != 0) ++phraseEnd;
        // Runs from 0 to 1 over the phrase. A phrase of one mora would divide by zero, so it stays
        // at 0.
        const double along = phraseEnd > phraseStart ? static_cast<double>(i - phraseStart) /
                                                           static_cast<double>(phraseEnd - phraseStart)
                                                     : 0.0;
        // For five morae the factor goes 1.08, 1.04, 1.00, 0.96, 0.92 before the random part; the
        // second one then rises to 1.10 with the accent.
        double f0 = 1.08 - 0.16 * along + rng.Range(-0.04, 0.04);
        if (i == phraseStart + 1) f0 += 0.06;  // the accent near the start of a phrase
        const Formants vowel = VowelFormants(m.vowel);
        const std::string& c = m.consonant;
        // The consonant already carries the formants and pitch of its vowel, so the glide toward
        // the vowel starts before the vowel is heard.
        auto noise = [&](double seconds, double level, double hz, double q, bool aspirate = false) {
            Segment s{seconds, 0.0, level, hz, q, aspirate, vowel, f0, 0.004};
            plan.push_back(s);
        };
        auto closure = [&](double seconds) {
            plan.push_back({seconds, 0.0, 0.0, 3000, 1, false, vowel, f0, 0.006});
        };
        auto voiced = [&](double seconds, double level, Formants f) {
            plan.push_back({seconds, level, 0.0, 3000, 1, false, f, f0, 0.01});
        };
        // Time booked for the consonant and taken off the vowel below, so syllables with and
        // without a consonant keep a similar beat.
        double used = 0;
        // Takes off the y of a glide: "ky" has base "k". A lone "y" is a consonant itself and
        // stays.
        const std::string base =
            c.empty() ? "" : (c.back() == 'y' && c.size() > 1 ? c.substr(0, c.size() - 1) : c);
        if (base == "k" || base == "t" || base == "p" || base == "ch" || base == "ts") {
            const double hz = base == "k" ? 2200 : base == "p" ? 900 : 4500;
            closure(0.03);
            noise(base == "ch" || base == "ts" ? 0.05 : 0.018, 0.3, hz, base == "p" ? 0.8 : 1.4);
            used = 0.06;
        } else if (base == "g" || base == "d" || base == "b") {
            voiced(0.02, 0.25, {250, 1200, 2500});
            noise(0.012, 0.2, base == "g" ? 2000 : base == "b" ? 800 : 3800, 1.2);
            used = 0.035;
        } else if (base == "s" || base == "sh" || base == "z" || base == "j") {
            const bool sh = base == "sh" || base == "j";
            noise(0.07, 0.22, sh ? 3600 : 6200, sh ? 2.0 : 2.5);
            // Adds the buzz to the segment that noise() has just pushed, so it must directly
            // follow that call.
            if (base == "z" || base == "j") plan.back().voice = 0.25;
            used = 0.07;
        } else if (base == "h" || base == "f") {
            noise(0.05, 0.35, base == "f" ? 1500 : 2500, 0.6, true);
            used = 0.05;
        } else if (base == "m" || base == "n") {
            voiced(0.045, 0.5, base == "m" ? Formants{260, 1100, 2500} : Formants{260, 1750, 2650});
            used = 0.045;
        } else if (base == "r") {
            voiced(0.022, 0.35, {350, 1500, 2600});
            used = 0.022;
        } else if (base == "w" || base == "v") {
            voiced(0.04, 0.55, {340, 750, 2500});
            used = 0.04;
        } else if (base == "y") {
            voiced(0.04, 0.6, VowelFormants('i'));
            used = 0.04;
        }
        if (!c.empty() && c.back() == 'y' && c.size() > 1) {
            voiced(0.035, 0.6, VowelFormants('i'));  // kya, sho: the glide through "i"
            used += 0.035;
        }
        // The vowel: loud, then it eases off before the next syllable.
        double length = std::max(0.06, moraSeconds * m.length - used);
        double level = m.stress && m.phraseEnd ? 1.0 : 0.8;
        if (m.vowel == 'N') level = 0.5;
        const double rise = m.question && m.phraseEnd ? 0.35 : 0.0;
        // Applied after the floor, so even the shortest vowel is drawn out at the end of a phrase.
        if (m.phraseEnd) length *= 1.35;
        // Louder for 60% of the time, then down to 45% of the level for the rest. This dip gives a
        // run of bare vowels its separate syllables.
        plan.push_back({length * 0.6, level, 0.0, 3000, 1, false, vowel, f0, 0.015});
        // The rise of a question sits in the tail alone, so the pitch climbs within the last
        // vowel.
        plan.push_back({length * 0.4, level * 0.45, 0.0, 3000, 1, false, vowel, f0 + rise, 0.03});
        if (m.closure) closure(0.07);
    }
    // Silence in which the loudness and the resonators can die away before the clip ends.
    plan.push_back({0.15});
    return plan;
}

}  // namespace

platform::AudioClip MakeVoice(const VoiceParams& params, const std::string& name) {
    // Text and seed alone start the generator; the name has no effect on the sound. Plan draws
    // from it before the sample loop does, so one more draw in Plan changes all the noise that
    // follows.
    Rng rng(Hash(params.syllables) ^ (static_cast<uint64_t>(params.seed) << 32));
    const std::vector<Segment> plan = Plan(Read(params.syllables), params, rng);
    double total = 0;
    for (const Segment& s : plan) total += s.seconds;
    Track out(total, kRate);

    // The clamp holds the base between 88 Hz and 550 Hz.
    const double baseHz = 220.0 * std::clamp(params.pitch, 0.4, 2.5);
    const double tract = std::clamp(params.formant, 0.7, 1.4);
    const double breathiness = std::clamp(params.breathiness, 0.0, 0.5);
    std::array<Biquad, 3> formant = {Biquad::Bandpass(500, 5, kRate), Biquad::Bandpass(1500, 10, kRate),
                                     Biquad::Bandpass(2500, 15, kRate)};
    Biquad hiss = Biquad::Bandpass(3000, 1, kRate);
    OnePole tilt(1800, kRate);
    // This state and the filters live across segments. Restarting them for each segment would put
    // a step, and so a click, at every boundary.
    Formants f = {500, 1500, 2500};
    double f0 = 1.0, voice = 0.0, noise = 0.0, phase = 0.0, hissHz = 3000, hissQ = 1.0;
    double jitter = 0.0;
    const double formantGain[3] = {1.0, 0.7, 0.35};
    size_t i = 0;
    for (const Segment& s : plan) {
        const size_t count = static_cast<size_t>(s.seconds * kRate);
        // The share of the remaining gap closed per sample: after s.attack seconds about 63% of
        // the way to the target is covered, whatever the sample rate.
        const double follow = 1.0 - std::exp(-1.0 / (s.attack * kRate));
        const double glide = 1.0 - std::exp(-1.0 / (0.025 * kRate));
        for (size_t k = 0; k < count; ++k, ++i) {
            voice += follow * (s.voice - voice);
            noise += follow * (s.noise - noise);
            f0 += glide * (s.f0 - f0);
            for (int j = 0; j < 3; ++j) f[j] += glide * (s.formants[j] - f[j]);
            hissHz += glide * (s.noiseHz - hissHz);
            hissQ += glide * (s.noiseQ - hissQ);
            // Filter coefficients cost trigonometry, so they are renewed every 32 samples.
            // Counting with i, which runs on across segments, keeps that spacing even.
            if (i % 32 == 0) {
                // Bandwidths in Hz; centre divided by bandwidth is the Q. The first formant of 'a'
                // gets 820 / 90, about 9.
                const double bandwidth[3] = {90, 110, 170};
                for (int j = 0; j < 3; ++j)
                    formant[j].Retune(2, f[j] * tract, f[j] * tract / bandwidth[j], kRate);
                hiss.Retune(2, hissHz, hissQ, kRate);
                jitter += 0.2 * (rng.Noise() * 0.01 - jitter);
            }
            const double t = static_cast<double>(i) / kRate;
            // A vibrato of 0.8% at 5.2 Hz plus the slow random jitter, without which a held vowel
            // sounds mechanical.
            const double hz = baseHz * f0 * (1.0 + 0.008 * std::sin(kTwoPi * 5.2 * t) + jitter);
            const double dt = hz / kRate;
            const double buzz = tilt.Process(Saw(phase, dt));
            phase += dt;
            // Keeps the phase in 0 to 1 while preserving the fraction, so the buzz runs on
            // smoothly when the pitch moves.
            phase -= std::floor(phase);
            const double breath = rng.Noise();
            double source = voice * (buzz + breathiness * breath);
            double consonant = 0.0;
            // For h and f the noise excites the vowel's formants like a whisper; for the rest it
            // goes through its own band and past the formants.
            if (s.aspirate) {
                source += noise * breath * 0.6;
            } else {
                consonant = noise * hiss.Process(breath);
            }
            double v = 0;
            // The three resonators work side by side on the same source and are added up, the
            // higher ones more quietly.
            for (int j = 0; j < 3; ++j) v += formantGain[j] * formant[j].Process(source);
            out.Add(i, v + consonant);
        }
    }
    // Done on the finished track, so the levels in the plan count only in relation to each other.
    out.Normalise(0.7);
    out.Fades(0.005, 0.01);
    platform::AudioClip clip;
    clip.name = name;
    clip.sampleRate = kRate;
    clip.channels = 1;
    clip.samples.assign(out.s.begin(), out.s.end());
    return clip;
}

}  // namespace synth
