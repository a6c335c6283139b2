/*
 * Turns blocks of keyed channels into spot lines and a view of the signals. A channel's id leads
 * to a decoder and a call finder of its own; its keys go in frame by frame, and words that end
 * pass straight on to the finder. A call found is spotted at once or held until the signal's SNR
 * has settled, and one table of spotted calls, shared by the channels, drops the repeats. Times
 * are counted in frames of audio, not by a clock, so blocks must come in order.
 */
#include "station/skimmer/skimmer_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "morse/morse_tables.h"
#include "platform/machine.h"
#include "startup/config_file.h"
#include "station/skimmer/call_finder.h"
#include "station/skimmer/channel_decoder.h"
#include "station/skimmer/spot_line.h"

namespace didah {

namespace {

// The same call from two channels, or again from one, within this long is one spot.
constexpr double respotSeconds = CallFinder::respotSeconds;
constexpr double viewEverySeconds = 1.0;
constexpr size_t viewSpots = 20;

// A call found before its signal's SNR is worth stating waits this long at most.
constexpr double holdSeconds = 30;

// One channel's state, kept from block to block. The frequency, SNR and fading are overwritten
// with each block, so a spot states the latest values, not those at the moment the call was found.
struct Heard {
    explicit Heard(const std::string& ownCall) : finder(ownCall) {}
    ChannelDecoder decoder;
    CallFinder finder;
    double hz = 0, snrDb = 0, fadingDb = 0;
    bool snrSettled = false;
    double firstSeconds = 0;
    // Calls found, waiting for the SNR to settle.
    struct Held {
        CallFinder::Found found;
        double seconds;
        double wpm;  // the speed the call was heard at
    };
    std::vector<Held> held;
};

class Skimmer {
public:
    Skimmer(const SkimmerSettings& s, std::string ownCall) : settings_(s), ownCall_(std::move(ownCall)) {}

    void block(const platform::SkimmerBlock& b) {
        for (const platform::SkimmedChannel& c : b.channels) {
            auto it = heard_.find(c.id);
            if (it == heard_.end()) {
                it = heard_.emplace(c.id, std::make_unique<Heard>(ownCall_)).first;
                it->second->firstSeconds = double(c.firstFrame) * platform::skimmerFrameSeconds;
            }
            Heard& h = *it->second;
            // The measurements are stored before the keys are decoded, because a call found in
            // these keys is judged and spotted with them.
            h.hz = c.hz;
            h.snrDb = c.snr500Db;
            h.fadingDb = c.fadingDb;
            h.snrSettled = c.snrSettled;
            for (size_t i = 0; i < c.keys.size(); ++i) {
                h.decoder.key(c.keys[i]);
                // Asked after every key, so that a word bears the time of the frame that ended it
                // and not that of the whole block.
                take(h, b, c.firstFrame + int64_t(i));
            }
            const int64_t end = c.firstFrame + int64_t(c.keys.size());
            if (c.closed) {
                // Ends the word in progress and marks a pause, so the take() after it gives the
                // finder the last word before the channel goes.
                h.decoder.finish();
                take(h, b, end);
            }
            // Must come before the erase: a closing channel gives up its held calls here, settled
            // or not, and `h` refers into the map's entry.
            release(h, b, end, c.closed);
            if (c.closed) heard_.erase(it);
        }
        const double now = double(b.firstFrame + b.frameCount) * platform::skimmerFrameSeconds;
        if (now - lastView_ >= viewEverySeconds) {
            lastView_ = now;
            view();
        }
    }

    // Draws what changed since the last timed view, which may be almost a second old.
    void end() { view(); }

private:
    void take(Heard& h, const platform::SkimmerBlock& b, int64_t frame) {
        bool paused = false;
        std::vector<std::string> words = h.decoder.takeWords(&paused);
        if (words.empty() && !paused) return;
        const double seconds = double(frame) * platform::skimmerFrameSeconds;
        // The block's UTC belongs to its first frame. An earlier frame gives a smaller time, below
        // zero just after midnight; spot() wraps it.
        const double utc = b.utcSeconds + double(frame - b.firstFrame) * platform::skimmerFrameSeconds;
        h.finder.setWeak(h.fadingDb > CallFinder::fadingDb, h.snrDb < CallFinder::weakSnrDb);
        for (const std::string& w : words)
            if (auto f = h.finder.word(w, seconds)) found(h, *f, seconds, utc);
        if (paused)
            if (auto f = h.finder.pause(seconds)) found(h, *f, seconds, utc);
    }

    // In a crowd a signal's first seconds of gaps hold its neighbours' keying; its call waits
    // until its noise is measured clear of them, or the signal ends.
    void found(Heard& h, const CallFinder::Found& f, double seconds, double utc) {
        // The wait here counts from the signal's first frame: one first heard at 100 s with a call
        // at 112 s has it held, but a call at 131 s is spotted even if unsettled.
        if (h.snrSettled || seconds - h.firstSeconds >= holdSeconds) spot(h, f, seconds, utc, h.decoder.wpm());
        else h.held.push_back({f, seconds, h.decoder.wpm()});
    }

    void release(Heard& h, const platform::SkimmerBlock& b, int64_t frame, bool closed) {
        if (h.held.empty()) return;
        const double seconds = double(frame) * platform::skimmerFrameSeconds;
        // The front is the oldest call held; once it has waited its time, the younger ones go with
        // it. A call held at 112 s goes at 142 s at the latest while blocks of its channel keep
        // coming.
        if (!h.snrSettled && !closed && seconds - h.held.front().seconds < holdSeconds) return;
        const double utc = b.utcSeconds + double(frame - b.firstFrame) * platform::skimmerFrameSeconds;
        std::vector<Heard::Held> held;
        held.swap(h.held);
        // The spot takes the time of release but the speed at which the call was heard, since the
        // decoder may have changed its unit meanwhile.
        for (const Heard::Held& x : held) spot(h, x.found, seconds, utc, x.wpm);
    }

    void spot(const Heard& h, const CallFinder::Found& f, double seconds, double utc, double wpm) {
        auto last = spotted_.find(f.call);
        // A repeat leaves the stored time alone, so a station calling without end is spotted again
        // once the interval has passed since its last spot. The key is the call alone: a change of
        // frequency does not bring a new spot sooner.
        if (last != spotted_.end() && seconds - last->second < respotSeconds) return;
        spotted_[f.call] = seconds;
        Spot s;
        s.spotter = ownCall_;
        // The rig's frequency as last read (each second): a retune shows in the next spots.
        const std::optional<double> rigHz = settings_.dialFromRig ? platform::rigFrequencyHz() : std::nullopt;
        // A dial of 14025 kHz and a tone of 500 Hz give 14025.5. Without a reading from the rig
        // the dial of the settings stands in.
        s.kHz = (rigHz ? *rigHz / 1000 : settings_.dialKHz) + h.hz / 1000;
        s.call = f.call;
        s.snrDb = int(std::lround(h.snrDb));
        s.wpm = int(std::lround(wpm));
        s.kind = f.cq ? "CQ" : "DE";
        // Brings the time into one day: 86410 becomes 10, and -5 becomes 86395.
        s.utcSeconds = std::fmod(utc + 86400.0, 86400.0);
        const std::string line = spotLine(s);
        platform::publishSpot(line);
        recent_.push_back(line);
        if (recent_.size() > viewSpots) recent_.erase(recent_.begin());
    }

    void view() {
        std::vector<const Heard*> order;
        // Signals without a unit yet have no speed or text to show. The map runs by id, hence the
        // sort by frequency after it.
        for (const auto& [id, h] : heard_)
            if (h->decoder.hasUnit()) order.push_back(h.get());
        std::sort(order.begin(), order.end(), [](const Heard* a, const Heard* b) { return a->hz < b->hz; });
        std::vector<std::string> lines;
        for (const Heard* h : order) {
            char text[64];
            std::snprintf(text, sizeof text, "%5.0f Hz %3.0f WPM %3.0f dB  ", h->hz, h->decoder.wpm(), h->snrDb);
            lines.push_back(text + h->decoder.lastText(40));
        }
        platform::showSkimmer(lines, recent_);
    }

    SkimmerSettings settings_;
    std::string ownCall_;
    std::map<int, std::unique_ptr<Heard>> heard_;
    std::map<std::string, double> spotted_;
    std::vector<std::string> recent_;
    // Far enough back that the first block draws a view.
    double lastView_ = -1e9;
};

}  // namespace

std::string skimmerCall() {
    std::string call;
    try {
        std::unique_ptr<platform::InputFile> in = platform::openInput(kConfigFileName);
        // As at the program's start: a file without its eleven values gives the defaults, and
        // the default call sign is none.
        int count = 0;
        std::string seventh;
        while (auto line = in->readLine(kSettingsLineKeep)) {
            if (!isConfigValueLine(*line)) continue;
            if (++count == 7) seventh = configValueFromLine(*line);
        }
        // The seventh value counts only when the file holds exactly eleven, so the whole file is
        // read before it is taken.
        if (count == 11) call = seventh;
    } catch (const platform::FileNotFound&) {
    } catch (const platform::FileError&) {
    }
    std::string upper;
    for (char c : call)
        if (c != ' ') upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.empty() ? "NOCALL" : upper;
}

int runSkimmer(const SkimmerSettings& settings) {
    fillMorseTable();
    const std::string ownCall = settings.ownCall.empty() ? skimmerCall() : settings.ownCall;
    if (ownCall == "NOCALL") platform::notice("skimmer: DIDAH.CFG gives no call sign; the spots say NOCALL-#");
    Skimmer skimmer(settings, ownCall);
    platform::SkimmerBlock block;
    while (platform::skimmerRead(block)) skimmer.block(block);
    skimmer.end();
    return 0;
}

}  // namespace didah
