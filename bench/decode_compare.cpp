// Decoding against a peer: the same Morse timing streams go to this program's receiver (one
// receive step per 5 ms tick, the level of the tick in rawSample) and to the receiver of libcw
// (tone start and end with their time stamps, polled every 5 ms in the gaps). The streams are a
// fixed set of amateur-radio texts at 10, 20, 30 and 40 words a minute, with a uniform jitter of
// 0 to 30 % on every mark and space, steady or with a speed change in the middle, from a seeded
// generator; then fists of other kinds (a bug, noise pulses, wide Farnsworth spacing, sudden
// slow-downs, two stations). Prints two tables: the character error rate of each receiver set-up
// and the seconds of signal each decodes per second of CPU.
//
//   didah_decode_compare [--seed N] [--min-cpu SECONDS] [--table all|speeds|fists] [--cer-only] [--show]
//
// --table prints one of the two tables; --cer-only decodes each stream once and leaves out the
// speed; --show prints under each row what each receiver decoded.
#include <libcw.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "input/simulation.h"
#include "platform/runtime.h"
#include "morse/morse_tables.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "receiver/speed_tracking.h"
#include "state/program_state.h"
#include "station/station.h"

namespace {

using didah::rx;

// ---------------------------------------------------------------------------------------------
// What is sent.

// Calls, reports, QSO phrases, figures and prosigns (written <AR> <SK> <BT> <KN> <AS>).
const char* const texts[] = {
    "CQ CQ CQ DE IK1ABC IK1ABC PSE K",
    "IK1ABC DE DL2XYZ GM OM TNX FER CALL UR RST 599 599 <BT> NAME HANS HANS QTH BERLIN <AR> "
    "IK1ABC DE DL2XYZ <KN>",
    "DL2XYZ DE IK1ABC R R FB HANS UR RST 579 QSB <BT> NAME PAOLO QTH TORINO <BT> RIG IC7300 "
    "PWR 100W ANT DIPOLE WX SUNNY TEMP 18C HW? <AR> DL2XYZ DE IK1ABC K",
    "QRZ? DE OH2BH/P 5NN 14025 TU <AS> QRL? 73 ES GL 88 <SK> EE",
    "CQ TEST G4ABC 5NN 001 TU 5NN 0273 QSL VIA BURO 2024/05/17 21:30 UTC 7.030 MHZ = 73 +",
    "QTC 12/10 1234 \"PSE QSY\" (SRI) 'OK' 3.5-3.8 <KN>",
};

// International Morse, "." and "-".
const std::map<std::string, std::string>& itu() {
    static const std::map<std::string, std::string> codes = {
        {"A", ".-"},     {"B", "-..."},   {"C", "-.-."},   {"D", "-.."},    {"E", "."},
        {"F", "..-."},   {"G", "--."},    {"H", "...."},   {"I", ".."},     {"J", ".---"},
        {"K", "-.-"},    {"L", ".-.."},   {"M", "--"},     {"N", "-."},     {"O", "---"},
        {"P", ".--."},   {"Q", "--.-"},   {"R", ".-."},    {"S", "..."},    {"T", "-"},
        {"U", "..-"},    {"V", "...-"},   {"W", ".--"},    {"X", "-..-"},   {"Y", "-.--"},
        {"Z", "--.."},   {"0", "-----"},  {"1", ".----"},  {"2", "..---"},  {"3", "...--"},
        {"4", "....-"},  {"5", "....."},  {"6", "-...."},  {"7", "--..."},  {"8", "---.."},
        {"9", "----."},  {".", ".-.-.-"}, {",", "--..--"}, {"?", "..--.."}, {"/", "-..-."},
        {"=", "-...-"},  {"+", ".-.-."},  {"-", "-....-"}, {":", "---..."}, {"'", ".----."},
        {"\"", ".-..-."}, {"(", "-.--."}, {")", "-.--.-"}, {"<AR>", ".-.-."}, {"<SK>", "...-.-"},
        {"<BT>", "-...-"}, {"<KN>", "-.--."}, {"<AS>", ".-..."},
    };
    return codes;
}

// A text as the tokens it is compared by: the code of each character, " " for each word space.
std::vector<std::string> tokensOf(const std::string& text) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            if (!tokens.empty() && tokens.back() != " ") tokens.push_back(" ");
            ++i;
            continue;
        }
        std::string name(1, text[i]);
        if (text[i] == '<') name = text.substr(i, text.find('>', i) - i + 1);
        const auto code = itu().find(name);
        if (code == itu().end()) {
            std::fprintf(stderr, "no code for '%s'\n", name.c_str());
            std::exit(2);
        }
        tokens.push_back(code->second);
        i += name.size();
    }
    if (!tokens.empty() && tokens.back() == " ") tokens.pop_back();
    return tokens;
}

// The six texts joined, as tokens.
const std::vector<std::string>& tokensOfAll() {
    static const std::vector<std::string> tokens = [] {
        std::string all;
        for (const char* t : texts) all += std::string(all.empty() ? "" : " ") + t;
        return tokensOf(all);
    }();
    return tokens;
}

// ---------------------------------------------------------------------------------------------
// The timing stream.

struct Segment {
    bool mark;
    int64_t us;  // length in microseconds
};

struct Stream {
    std::vector<Segment> segments;
    int64_t totalUs = 0;
    std::vector<std::string> expected;
};

// splitmix64: the same stream from the same seed on every machine.
struct Random {
    uint64_t state;
    double next() {  // uniform in [0, 1)
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
};

constexpr int64_t leadingSilenceUs = 1'000'000;
constexpr int64_t trailingSilenceUs = 3'000'000;

// How a stream is sent. The plain rows: PARIS timing (a dot of 1200 / wpm milliseconds, dash 3,
// element gap 1, character gap 3, word gap 7 dots), every mark and space then stretched or shrunk
// by a factor drawn uniformly from 1 - jitter .. 1 + jitter, and from the first word after the
// middle of the text on at secondWpm. The other fields make the streams an operator meets besides.
struct Sending {
    int firstWpm = 20;
    int secondWpm = 20;
    double jitter = 0;
    int driftWpm = 0;            // the speed goes from firstWpm to driftWpm and back, a minute each way
    bool hand = false;           // dashes of 2.5 to 3.5 dots, character gaps 3 to 4, word gaps 7 to 9
    int spacingWpm = 0;          // Farnsworth: characters at firstWpm, spaced for this overall speed
    int64_t pauseUs = 0;         // silence before the second half (two stations taking turns)
    // A bug (semi-automatic key): dots and the gaps after them made by the key at firstWpm, the
    // dashes and every other gap timed by hand at a speed drawn anew for each from bugHandWpm.
    bool bug = false;
    int bugHandWpm[2] = {15, 20};
    int64_t pulseUs = 0;         // noise pulses of this length, one every 2 to 6 s, inside gaps
};

constexpr int64_t driftLegUs = 60'000'000;

Stream makeStream(const std::vector<std::string>& tokens, const Sending& how, uint64_t seed) {
    Stream s;
    s.expected = tokens;
    Random random{seed};
    size_t change = tokens.size() / 2;
    while (change < tokens.size() && tokens[change] != " ") ++change;
    int64_t now = 0;  // time of the element being added
    auto add = [&](bool mark, double units, double wpm, bool machine = false) {
        const double dotUs = 1.2e6 / wpm;
        const double factor = machine ? 1.0 : 1.0 + how.jitter * (2.0 * random.next() - 1.0);
        const auto us = static_cast<int64_t>(units * dotUs * factor + 0.5);
        now += us;
        if (!s.segments.empty() && s.segments.back().mark == mark) s.segments.back().us += us;
        else s.segments.push_back({mark, us});
    };
    auto between = [&](double low, double high) { return low + (high - low) * random.next(); };
    // Farnsworth's stretched spacing unit in dots of the character speed (the ARRL formula:
    // 19 units of spacing carry the time the slower overall speed adds to each word of PARIS).
    double spacingDots = 1;
    if (how.spacingWpm > 0) {
        const double c = how.firstWpm, o = how.spacingWpm;
        spacingDots = (60.0 * c - 37.2 * o) / (o * c) / 19.0 / (1.2 / c);
    }
    s.segments.push_back({false, leadingSilenceUs});
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == " ") continue;
        double wpm = i < change ? how.firstWpm : how.secondWpm;
        if (how.driftWpm > 0) {
            const double leg = static_cast<double>(now % (2 * driftLegUs)) / static_cast<double>(driftLegUs);
            wpm = how.firstWpm + (how.driftWpm - how.firstWpm) * (leg <= 1 ? leg : 2 - leg);
        }
        // `change` is the word space itself: the pause goes before the word after it.
        if (i == change + 1 && how.pauseUs > 0) {
            s.segments.back().us += how.pauseUs;
            now += how.pauseUs;
        }
        const std::string& code = tokens[i];
        auto handWpm = [&] { return how.bug ? between(how.bugHandWpm[0], how.bugHandWpm[1]) : wpm; };
        for (size_t e = 0; e < code.size(); ++e) {
            const bool dot = code[e] == '.';
            const double dash = how.hand ? between(2.5, 3.5) : 3;
            if (dot) add(true, 1, wpm, how.bug);
            else add(true, dash, handWpm());
            const bool lastOfChar = e + 1 == code.size();
            const bool wordEnds = i + 1 < tokens.size() && tokens[i + 1] == " ";
            if (!lastOfChar) {
                if (dot) add(false, 1, wpm, how.bug);
                else add(false, 1, handWpm());
            } else if (i + 1 < tokens.size()) {
                double gap = wordEnds ? 7 : 3;
                if (how.hand) gap = wordEnds ? between(7, 9) : between(3, 4);
                add(false, gap * spacingDots, handWpm());
            }
        }
    }
    s.segments.push_back({false, trailingSilenceUs});
    if (how.pulseUs > 0) {
        // Each pulse goes into the first gap that starts after it is due, about its middle, so
        // most land in element gaps (the most frequent gaps), the others in character and word
        // gaps.
        std::vector<Segment> pulsed;
        int64_t t = 0, due = leadingSilenceUs + static_cast<int64_t>(between(2e6, 6e6));
        for (size_t k = 0; k < s.segments.size(); ++k) {
            const Segment g = s.segments[k];
            const bool inside = k > 0 && k + 1 < s.segments.size();
            if (!g.mark && inside && t >= due && g.us >= how.pulseUs + 10'000) {
                const auto before = static_cast<int64_t>((g.us - how.pulseUs) * between(1.0 / 3, 2.0 / 3));
                pulsed.push_back({false, before});
                pulsed.push_back({true, how.pulseUs});
                pulsed.push_back({false, g.us - how.pulseUs - before});
                due = t + g.us + static_cast<int64_t>(between(2e6, 6e6));
            } else {
                pulsed.push_back(g);
            }
            t += g.us;
        }
        s.segments = std::move(pulsed);
    }
    for (const Segment& g : s.segments) s.totalUs += g.us;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Scoring.

std::vector<std::string> tidy(std::vector<std::string> tokens) {
    std::vector<std::string> out;
    for (std::string& t : tokens) {
        if (t == " " && (out.empty() || out.back() == " ")) continue;
        out.push_back(std::move(t));
    }
    if (!out.empty() && out.back() == " ") out.pop_back();
    return out;
}

size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Result {
    double cer = 0;            // edit distance / expected tokens
    double signalPerCpu = 0;   // seconds of signal per second of CPU
    std::vector<std::string> tokens;
};

long libcwRefusals = 0;  // tone starts and ends that libcw refused, in the first run of each stream

// Runs `decode` five times at least, and until minCpu seconds of CPU have gone into it; scores the
// tokens of the first run and takes the fastest run for the speed, the one least disturbed by
// whatever else the machine does.
template <typename Decode>
Result measure(const Stream& s, double minCpu, int leastRuns, Decode decode) {
    Result r;
    double cpu = 0, fastest = 1e30;
    int runs = 0;
    do {
        std::vector<std::string> tokens;
        const long refusals = libcwRefusals;
        const double one = decode(s, tokens);
        cpu += one;
        fastest = std::min(fastest, one);
        if (runs++ == 0) {
            r.tokens = tidy(std::move(tokens));
            r.cer = static_cast<double>(editDistance(s.expected, r.tokens)) /
                    static_cast<double>(s.expected.size());
        } else {
            libcwRefusals = refusals;
        }
    } while (runs < leastRuns || cpu < minCpu);
    r.signalPerCpu = static_cast<double>(s.totalUs) * 1e-6 / fastest;
    return r;
}

// ---------------------------------------------------------------------------------------------
// This program's receiver.

// What our decoder shows for each element string it knows, turned back into the string, found
// by asking the decoder itself about every string of one to nine elements.
std::map<std::string, std::string> ourCodes;

void receiverAtStart() {
    platform::MachineConfig config;
    config.virtualTime = true;
    platform::initMachine(config);
    platform::attachFrontEnd(nullptr);
    didah::resetProgramState();
    didah::routeStationEvents();
    didah::cfg.delayCount = 0;  // the decoder's own work only: no pacing count is burnt
    didah::cfg.colourOption = 1;
    didah::fillTxCodes();
    didah::buildSimulation();
    didah::fillMorseTable();
    didah::run.inputMode = '1';
    platform::setScreenMode(platform::ScreenMode::Ega);
    platform::locate(12, 1);
    didah::recomputeReceiveThresholds();
}

void learnOurCodes() {
    receiverAtStart();
    for (int length = 1; length <= 9; ++length) {
        for (int bits = 0; bits < (1 << length); ++bits) {
            std::string elements, code;
            for (int k = length - 1; k >= 0; --k) {
                const bool dash = bits >> k & 1;
                elements += dash ? 'L' : 'P';
                code += dash ? '-' : '.';
            }
            std::string text;
            didah::decodeElements(elements, length, text);
            // Unknown strings come back as a blank and the string itself.
            if (text.empty() || text[0] == ' ') continue;
            ourCodes[text] = code;
        }
    }
}

std::string ourToken(const std::string& shown) {
    const auto it = ourCodes.find(shown);
    return it == ourCodes.end() ? "?" + shown : it->second;
}

// The receiver's characters and blanks as the tokens they are compared by, taken from its
// reports on their way to the screen.
class TokenReceiver final : public didah::ScreenReceiver {
public:
    std::vector<std::string>* tokens = nullptr;
    void character(std::string_view text) override {
        ScreenReceiver::character(text);
        tokens->push_back(ourToken(std::string(text)));
    }
    void blank() override {
        ScreenReceiver::blank();
        tokens->push_back(" ");
    }
};

// rxUnit > 0: the operator set the unit with F2 before the signal; 0: Shift+F2 at the start;
// below 0: the unit start-up leaves. `track`: with --track-speed.
double decodeOurs(const Stream& s, int16_t rxUnit, bool track, std::vector<std::string>& tokens) {
    didah::trackSpeed = track;
    receiverAtStart();
    static TokenReceiver heard;
    heard.tokens = &tokens;
    didah::reportReceiverTo(&heard);
    if (rxUnit > 0) {
        rx.rxUnit = rxUnit;
        didah::recomputeReceiveThresholds();
    } else if (rxUnit == 0) {
        rx.syncRequested = rx.syncState = 1;
    }
    const double start = cpuSeconds();
    size_t segment = 0;
    int64_t segmentEnd = s.segments[0].us;
    for (int64_t t = 0; t < s.totalUs; t += 5000) {
        while (t >= segmentEnd) segmentEnd += s.segments[++segment].us;
        rx.rawSample = s.segments[segment].mark ? 1 : 0;
        didah::receiveStep();
    }
    const double cpu = cpuSeconds() - start;
    didah::reportReceiverTo(nullptr);
    didah::trackSpeed = false;
    return cpu;
}

// ---------------------------------------------------------------------------------------------
// libcw's receiver.

std::string libcwCodes[256];
int libcwDefaultWpm = 12;  // the receive speed libcw starts with, read before the first run
int libcwDefaultSpikeUs = 10'000;

void learnLibcwCodes() {
    libcwDefaultWpm = cw_get_receive_speed();
    libcwDefaultSpikeUs = cw_get_noise_spike_threshold();
    // Only the characters libcw lists: it is not safe to ask it about others.
    std::vector<char> list(static_cast<size_t>(cw_get_character_count()) + 1, '\0');
    cw_list_characters(list.data());
    for (const char ch : list) {
        if (ch == '\0') break;
        if (char* r = cw_character_to_representation(ch)) {
            libcwCodes[static_cast<unsigned char>(ch)] = r;
            std::free(r);
        }
    }
}

timeval at(int64_t us) {
    const int64_t t = 1'000'000'000 + us;  // away from zero, which libcw could take for "now"
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(t / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(t % 1'000'000);
    return tv;
}

// libcw's widest tolerance of a fixed-speed receiver, in % of a dot (its default is narrower).
constexpr int libcwWidestTolerance = 90;

// Fixed at `wpm`, or with speed tracking starting from `wpm`; `tolerance` (%) for the fixed
// receiver, 0 for libcw's default; `spikeUs` the noise-spike threshold (tones this short are
// ignored), below 0 for libcw's default.
double decodeLibcw(const Stream& s, int wpm, bool adaptive, std::vector<std::string>& tokens, int tolerance = 0,
                   int spikeUs = -1) {
    static const int defaultTolerance = cw_get_tolerance();
    static const int defaultSpike = cw_get_noise_spike_threshold();
    cw_disable_adaptive_receive();
    cw_set_tolerance(tolerance > 0 ? tolerance : defaultTolerance);
    cw_set_noise_spike_threshold(spikeUs >= 0 ? spikeUs : defaultSpike);
    cw_set_receive_speed(wpm);
    cw_reset_receive();
    cw_reset_receive_statistics();
    if (adaptive) cw_enable_adaptive_receive();

    const double start = cpuSeconds();
    bool haveChar = false;  // a character was taken; waiting to see whether a word space follows
    int marks = 0;          // marks given since the last character
    int64_t t = 0;
    for (const Segment& g : s.segments) {
        if (g.mark) {
            if (haveChar) {
                cw_clear_receive_buffer();
                haveChar = false;
                marks = 0;
            }
            // libcw looks a character up in a table of 255 by a hash of its marks, which for
            // seven dashes is 255 (libcw 7.0.0 reads past the table and crashes): no character
            // sent has more than six marks, so a seventh without a character end makes the
            // character one wrong character, and libcw starts afresh.
            if (marks == 6) {
                tokens.push_back("?");
                cw_clear_receive_buffer();
                marks = 0;
            }
            ++marks;
            timeval a = at(t), b = at(t + g.us);
            // A mark of no known length is refused at its end and spoils the character: libcw
            // then refuses the character's further marks until the character's end.
            if (!cw_start_receive_tone(&a)) ++libcwRefusals;
            if (!cw_end_receive_tone(&b)) ++libcwRefusals;
        } else {
            // Polled like a client that looks every 5 ms.
            for (int64_t p = (t / 5000 + 1) * 5000; p < t + g.us; p += 5000) {
                timeval now = at(p);
                char c = 0;
                bool endOfWord = false, error = false;
                const bool got = cw_receive_character(&now, &c, &endOfWord, &error);
                if (got) marks = 0;
                if (!haveChar) {
                    if (got) {
                        // A spoilt character is reported with the error flag: a wrong character.
                        tokens.push_back(error ? "?" : libcwCodes[static_cast<unsigned char>(c)]);
                        haveChar = true;
                    } else if (errno == ENOENT) {  // a representation not in libcw's table
                        tokens.push_back("?");
                        cw_clear_receive_buffer();
                        marks = 0;
                    }
                }
                if (got && haveChar && endOfWord) {
                    tokens.push_back(" ");
                    cw_clear_receive_buffer();
                    haveChar = false;
                }
            }
        }
        t += g.us;
    }
    return cpuSeconds() - start;
}

// ---------------------------------------------------------------------------------------------

// Tokens back as text, for reading: prosigns in angle brackets, "#" for a wrong character.
std::string textOf(const std::vector<std::string>& tokens) {
    std::map<std::string, std::string> names;
    for (const auto& [name, code] : itu())
        if (!names.count(code) || name[0] == '<') names[code] = name;
    std::string text;
    for (const std::string& t : tokens) {
        if (t == " ") text += ' ';
        else if (names.count(t)) text += names[t];
        else text += '#';
    }
    return text;
}

std::string rate(double signalPerCpu) {
    char buf[32];
    if (signalPerCpu >= 1e6) std::snprintf(buf, sizeof buf, "%.1fM", signalPerCpu / 1e6);
    else std::snprintf(buf, sizeof buf, "%.0fk", signalPerCpu / 1e3);
    return buf;
}

std::string percent(double cer) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", cer * 100);
    return buf;
}

// A receiver set-up of a table: its column name and how it decodes a row's stream.
struct SetUp {
    std::string name;
    std::function<double(const Stream&, const Sending&, std::vector<std::string>&)> decode;
};

struct Row {
    std::string label;
    Sending how;
    uint64_t seed;
};

// Runs every set-up on every row and prints the table: CER, then seconds of signal per CPU second
// (left out with `cerOnly`, where each set-up decodes each stream once).
void printTable(const std::vector<Row>& table, const std::vector<SetUp>& setUps, double minCpu, bool cerOnly,
                bool show) {
    const size_t n = setUps.size();
    std::printf("| wpm | jitter | signal s |");
    for (const SetUp& u : setUps) std::printf(" CER %s |", u.name.c_str());
    if (!cerOnly)
        for (const SetUp& u : setUps) std::printf(" s/CPU s %s |", u.name.c_str());
    std::printf("\n|---|---|---|");
    for (size_t k = 0; k < (cerOnly ? n : 2 * n); ++k) std::printf("---|");
    std::printf("\n");
    std::vector<double> sum(2 * n);
    int rows = 0;
    for (const Row& row : table) {
        const Stream s = makeStream(tokensOfAll(), row.how, row.seed);
        std::vector<Result> r;
        for (const SetUp& u : setUps) {
            auto decode = [&](const Stream& x, std::vector<std::string>& out) { return u.decode(x, row.how, out); };
            r.push_back(measure(s, cerOnly ? 0 : minCpu, cerOnly ? 1 : 5, decode));
        }
        std::printf("| %s | %d %% | %.0f |", row.label.c_str(), static_cast<int>(row.how.jitter * 100 + 0.5),
                    static_cast<double>(s.totalUs) * 1e-6);
        for (const Result& x : r) std::printf(" %s |", percent(x.cer).c_str());
        if (!cerOnly)
            for (const Result& x : r) std::printf(" %s |", rate(x.signalPerCpu).c_str());
        std::printf("\n");
        if (show)
            for (size_t k = 0; k < n; ++k) std::printf("    %-16s %s\n", setUps[k].name.c_str(), textOf(r[k].tokens).c_str());
        for (size_t k = 0; k < n; ++k) {
            sum[k] += r[k].cer;
            sum[n + k] += r[k].signalPerCpu;
        }
        ++rows;
    }
    std::printf("| mean | | |");
    for (size_t k = 0; k < n; ++k) std::printf(" %s |", percent(sum[k] / rows).c_str());
    if (!cerOnly)
        for (size_t k = 0; k < n; ++k) std::printf(" %s |", rate(sum[n + k] / rows).c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1;
    double minCpu = 0.05;
    bool show = false, cerOnly = false;
    std::string tables = "all";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--min-cpu" && i + 1 < argc) minCpu = std::strtod(argv[++i], nullptr);
        else if (a == "--show") show = true;
        else if (a == "--cer-only") cerOnly = true;
        else if (a == "--table" && i + 1 < argc && (std::string(argv[i + 1]) == "all" || std::string(argv[i + 1]) == "speeds" ||
                                                   std::string(argv[i + 1]) == "fists"))
            tables = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--seed N] [--min-cpu SECONDS] [--table all|speeds|fists] [--cer-only] [--show]\n",
                         argv[0]);
            return 2;
        }
    }
    // A full text log would be saved: the runs happen in a directory of their own.
    std::string dir = (std::filesystem::temp_directory_path() / "didah-compare-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    learnOurCodes();
    learnLibcwCodes();

    std::printf("Decoding against libcw (pkg-config version %s), seed %llu: %zu characters and word spaces a stream.\n",
                DIDAH_LIBCW_VERSION, static_cast<unsigned long long>(seed), tokensOfAll().size());
    std::printf("CER: character error rate, %%. s/CPU s: seconds of signal decoded per second of CPU.\n");
    std::printf("F2: our receive unit set to the stream's first speed; Shift+F2: our synchronisation at "
                "the start; --track-speed: F2 and speed tracking; track from 20: speed tracking from "
                "the unit of start-up; libcw fixed: at the first speed, libcw's default tolerance, and "
                "with its widest (%d %% of a dot); libcw adaptive: tracking from "
                "the first speed (spikes 0: with its noise-spike threshold at 0 instead of %d us); "
                "libcw from %d: tracking from its default speed.\n", libcwWidestTolerance, libcwDefaultSpikeUs,
                libcwDefaultWpm);

    auto unitOf = [](const Sending& how) { return static_cast<int16_t>(240 / how.firstWpm); };  // 5 ms ticks a dot
    const SetUp f2{"F2", [&](const Stream& x, const Sending& h, auto& out) { return decodeOurs(x, unitOf(h), false, out); }};
    const SetUp shiftF2{"Shift+F2", [](const Stream& x, const Sending&, auto& out) { return decodeOurs(x, 0, false, out); }};
    const SetUp tracking{"--track-speed",
                         [&](const Stream& x, const Sending& h, auto& out) { return decodeOurs(x, unitOf(h), true, out); }};
    const SetUp fromStart{"track from 20", [](const Stream& x, const Sending&, auto& out) { return decodeOurs(x, -1, true, out); }};
    const SetUp fixed{"libcw fixed",
                      [](const Stream& x, const Sending& h, auto& out) { return decodeLibcw(x, h.firstWpm, false, out); }};
    const SetUp widest{"libcw fixed " + std::to_string(libcwWidestTolerance) + " %",
                       [](const Stream& x, const Sending& h, auto& out) {
                           return decodeLibcw(x, h.firstWpm, false, out, libcwWidestTolerance);
                       }};
    const SetUp adaptive{"libcw adaptive",
                         [](const Stream& x, const Sending& h, auto& out) { return decodeLibcw(x, h.firstWpm, true, out); }};
    const SetUp noSpikes{"libcw adaptive, spikes 0", [](const Stream& x, const Sending& h, auto& out) {
                             return decodeLibcw(x, h.firstWpm, true, out, 0, 0);
                         }};
    const SetUp fromDefault{"libcw from " + std::to_string(libcwDefaultWpm), [](const Stream& x, const Sending&, auto& out) {
                                return decodeLibcw(x, libcwDefaultWpm, true, out);
                            }};
    auto percentOf = [](double jitter) { return static_cast<uint64_t>(jitter * 100 + 0.5); };

    if (tables != "fists") {
        std::vector<Row> table;
        const int speeds[] = {10, 20, 30, 40};
        const double jitters[] = {0, 0.10, 0.20, 0.30};
        for (const bool change : {false, true}) {
            for (const int wpm : speeds) {
                // The change in the middle: half as fast again, or down by a third from 30 and 40.
                const int second = !change ? wpm : wpm <= 20 ? wpm * 3 / 2 : wpm * 2 / 3;
                for (const double jitter : jitters) {
                    Sending how;
                    how.firstWpm = wpm;
                    how.secondWpm = second;
                    how.jitter = jitter;
                    std::string label = std::to_string(wpm);
                    if (change) label += "→" + std::to_string(second);
                    table.push_back({label, how,
                                     seed * 1'000'003 + static_cast<uint64_t>(wpm * 1000 + second) * 100 + percentOf(jitter)});
                }
            }
        }
        // What an operator meets besides: a slow drift, a hand key, Farnsworth spacing, two stations.
        for (int kind = 0; kind < 5; ++kind) {
            for (const double jitter : jitters) {
                Sending how;
                how.jitter = jitter;
                std::string label;
                switch (kind) {
                case 0: how.firstWpm = how.secondWpm = 18; how.driftWpm = 24; label = "18↔24 drift"; break;
                case 1: how.firstWpm = how.secondWpm = 15; how.hand = true; label = "15 hand"; break;
                case 2: how.firstWpm = how.secondWpm = 25; how.hand = true; label = "25 hand"; break;
                case 3: how.firstWpm = how.secondWpm = 20; how.spacingWpm = 10; label = "20/10 Farnsworth"; break;
                default: how.firstWpm = 15; how.secondWpm = 28; how.pauseUs = 8'000'000; label = "15, pause, 28"; break;
                }
                table.push_back({label, how, seed * 1'000'003 + 9'000'000 + static_cast<uint64_t>(kind) * 1000 + percentOf(jitter)});
            }
        }
        std::printf("\nSpeeds and spacings:\n\n");
        printTable(table, {f2, shiftF2, tracking, fromStart, fixed, widest, adaptive, noSpikes, fromDefault}, minCpu, cerOnly, show);
    }

    if (tables != "speeds") {
        // Fists of other kinds, 10 % jitter unless said: a bug, noise pulses in the gaps, wide
        // Farnsworth spacing, sudden slow-downs, a slower second station after ten minutes of
        // silence, two stations without a pause, a hand key at 25 %.
        std::vector<Row> table;
        for (int kind = 0; kind < 10; ++kind) {
            Sending how;
            how.jitter = 0.10;
            std::string label;
            switch (kind) {
            case 0: how.firstWpm = how.secondWpm = 30; how.bug = true; label = "bug 30, dashes 15–20"; break;
            case 1: how.firstWpm = how.secondWpm = 20; how.pulseUs = 20'000; label = "20, 20 ms pulses"; break;
            case 2: how.firstWpm = how.secondWpm = 35; how.pulseUs = 10'000; label = "35, 10 ms pulses"; break;
            case 3: how.firstWpm = how.secondWpm = 18; how.spacingWpm = 5; label = "18/5 Farnsworth"; break;
            case 4: how.firstWpm = how.secondWpm = 18; how.spacingWpm = 6; label = "18/6 Farnsworth"; break;
            case 5: how.firstWpm = 30; how.secondWpm = 15; label = "30→15"; break;
            case 6: how.firstWpm = 20; how.secondWpm = 8; label = "20→8"; break;
            case 7: how.firstWpm = 24; how.secondWpm = 12; how.pauseUs = 600'000'000; label = "24, 10 min, 12"; break;
            case 8: how.firstWpm = 15; how.secondWpm = 28; label = "15, 28"; break;
            default: how.firstWpm = how.secondWpm = 20; how.hand = true; how.jitter = 0.25; label = "20 hand"; break;
            }
            table.push_back({label, how, seed * 1'000'003 + 19'000'000 + static_cast<uint64_t>(kind) * 1000});
        }
        std::printf("\nFists:\n\n");
        printTable(table, {f2, tracking, fromStart, adaptive, noSpikes, fromDefault}, minCpu, cerOnly, show);
    }
    if (libcwRefusals)
        std::printf("\nlibcw refused %ld tone starts and ends in all (marks of no known length, "
                    "and the marks after them in the same character).\n", libcwRefusals);

    std::error_code ec;
    std::filesystem::current_path(previous, ec);
    std::filesystem::remove_all(dir, ec);
    return 0;
}
