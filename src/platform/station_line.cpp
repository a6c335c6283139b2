/*
 * Builds display text from a station record passed in, keeping no state of its own. The one-line
 * form joins prompt, state and notice at four levels of port detail, returns the first that fits
 * the width, and cuts the shortest if none does. The row functions give the same parts separately:
 * the state goes through the same four levels, while the prompt and the notice are simply cut.
 */
#include "platform/station_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

// Empty pieces are skipped, so an absent prompt or notice leaves no stray separator around the
// rest.
std::string join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces) {
        if (p.empty()) continue;
        if (!out.empty()) out += " | ";
        out += p;
    }
    return out;
}

// The sign of the unit only marks weighting; the speed comes from its magnitude. "RX", -20 and a
// tick of 5,000,000 ns give "RX 12 WPM (unit 20, weighted)".
std::string speedPiece(const char* label, int unit, int64_t tickNs) {
    std::string text = label;
    const int magnitude = unit < 0 ? -unit : unit;
    if (magnitude == 0) return text + " unit 0";
    text += " " + wpmText(magnitude, tickNs) + " (unit " + std::to_string(magnitude);
    return text + (unit < 0 ? ", weighted)" : ")");
}

std::string withoutDev(const std::string& device) {
    return device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
}

// How much of the ports a line has room for, from all of it to the least.
enum class Ports { Full, Short, Grouped, WiredOnly };

// Each port in use in its own place: its device, or why the device named is not wired and what
// to do, or "not connected". Shorter forms group the plain unconnected ones, then leave them out.
void portPieces(const StationStatus& s, Ports form, std::vector<std::string>& out) {
    const bool shortPaths = form != Ports::Full;
    std::string unconnected;
    for (const StationStatus::Binding& b : s.bindings) {
        if (!b.inUse) continue;
        // Tested before the device, since a binding with a problem also has device notConnected
        // and would pass for a plain unconnected one. The problem stays in every form; the shorter
        // ones drop only /dev/ and the advice.
        if (!b.state.empty()) {
            std::string piece = b.port + " " + (shortPaths ? withoutDev(b.named) : b.named) + " " + b.state;
            if (!shortPaths && !b.advice.empty()) piece += ": " + b.advice;
            out.push_back(piece);
        } else if (b.device != notConnected) {
            out.push_back(b.port + " " + (shortPaths ? withoutDev(b.device) : b.device));
        } else if (form == Ports::Full || form == Ports::Short) {
            out.push_back(b.port + " " + notConnected);
        } else if (form == Ports::Grouped) {
            unconnected += (unconnected.empty() ? "" : ", ") + b.port;
        }
    }
    // With COM1 and LPT1 both unconnected, Grouped adds the single piece "COM1, LPT1 not
    // connected".
    if (!unconnected.empty()) out.push_back(unconnected + " " + notConnected);
}

std::string stateText(const StationStatus& s, Ports form) {
    std::vector<std::string> pieces;
    // Until the program has drawn its status line there is no receiving or speed to tell.
    if (s.tickNs > 0) {
        pieces.push_back(s.transmitting ? "Transmitting" : "Receiving");
        pieces.push_back(speedPiece("RX", s.rxUnit, s.tickNs));
        pieces.push_back(speedPiece("TX", s.txUnit, s.tickNs));
    }
    portPieces(s, form, pieces);
    if (s.hasAudio) {
        char audio[96];
        if (s.toneHz > 0)
            std::snprintf(audio, sizeof audio, "audio in %.0f Hz, SNR %.0f dB", s.toneHz, s.snrDb);
        else
            std::snprintf(audio, sizeof audio, "audio in: no tone");
        pieces.push_back(audio);
    }
    return join(pieces);
}

const StationStatus::Prompt* topPrompt(const StationStatus& s) {
    return s.prompts.empty() ? nullptr : &s.prompts.back();
}

std::string noticePart(const StationStatus& s, int64_t nowNs) {
    const StationStatus::Prompt* prompt = topPrompt(s);
    // Such a prompt lists up to three notices whatever nowNs is, even those still waiting their
    // turn.
    if (prompt && prompt->withNotices) {
        const std::vector<std::string> recent = recentNotices(s, 3);
        if (recent.empty()) return "no notices";
        std::string text = "recent notices, newest first: ";
        for (size_t i = 0; i < recent.size(); ++i) text += (i ? "; " : "") + recent[i];
        return text;
    }
    const int shown = shownNotice(s, nowNs);
    return shown < 0 ? std::string() : s.notices[static_cast<size_t>(shown)].text;
}

std::string lineText(const StationStatus& s, Ports form, int64_t nowNs) {
    const StationStatus::Prompt* prompt = topPrompt(s);
    const std::string asked = prompt ? prompt->text : std::string();
    // cutTo takes from the end, so a question placed first is the last part to be lost on a narrow
    // line; a reminder gives that place to the state.
    if (prompt && prompt->reminder) return join({stateText(s, form), asked, noticePart(s, nowNs)});
    return join({asked, stateText(s, form), noticePart(s, nowNs)});
}

std::string fittedState(const StationStatus& s, size_t width) {
    for (Ports form : {Ports::Full, Ports::Short, Ports::Grouped, Ports::WiredOnly}) {
        std::string text = stateText(s, form);
        if (displayWidth(text) <= width) return text;
    }
    return cutTo(stateText(s, Ports::WiredOnly), width);
}

}  // namespace

size_t displayWidth(const std::string& utf8) {
    size_t n = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted: "sì" has three bytes and
    // gives 2.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string cutTo(const std::string& text, size_t width) {
    if (displayWidth(text) <= width) return text;
    if (width == 0) return {};
    std::string cut;
    size_t chars = 0;
    for (char c : text) {
        // Counting happens at the first byte of a character, so the break cannot split one.
        // "abcdef" cut to 4 stops at d, the fourth character where 3 may stay, and gives "abc…".
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > width - 1) break;
        cut += c;
    }
    return cut + "…";
}

std::string wpmText(int unit, int64_t tickNs) {
    if (unit <= 0 || tickNs <= 0) return {};
    const double wpm = 1.2e9 / (static_cast<double>(unit) * static_cast<double>(tickNs));
    char text[32];
    // The rounded tenths choose the form, so 9.96 (99.6, rounded to 100) prints as "10 WPM" and
    // not "10.0 WPM", while 9.94 prints as "9.9 WPM".
    if (std::lround(wpm * 10) >= 100) std::snprintf(text, sizeof text, "%.0f WPM", wpm);
    else std::snprintf(text, sizeof text, "%.1f WPM", wpm);
    return text;
}

// Derives a start for each notice from its posting time and the chain before it, then picks the
// latest start not after nowNs. Three ordinary notices posted at 0, 1 and 2 s with a hold of 4 s
// start at 0, 4 and 8 s, so at 5 s the second one shows.
int shownNotice(const StationStatus& status, int64_t nowNs) {
    int shown = -1;
    int64_t shownStart = 0;
    bool started = false;
    int64_t chain = 0;  // when the last notice waiting its turn began, or begins
    for (size_t i = 0; i < status.notices.size(); ++i) {
        const StationStatus::Notice& n = status.notices[i];
        int64_t start = n.postedNs;
        // The test on chain keeps chain + noticeHoldNs from overflowing.
        if (!n.atOnce && started && chain <= std::numeric_limits<int64_t>::max() - noticeHoldNs)
            start = std::max(start, chain + noticeHoldNs);
        // The maximum keeps a notice said at once from shortening the wait of later ones: with
        // chain at 8 s, one starting at 3 s leaves it at 8 s.
        chain = started ? std::max(chain, start) : start;
        started = true;
        // Equal starts go to the later notice, hence >= and not >.
        if (start <= nowNs && (shown < 0 || start >= shownStart)) {
            shown = static_cast<int>(i);
            shownStart = start;
        }
    }
    return shown;
}

std::vector<std::string> recentNotices(const StationStatus& status, size_t count) {
    std::vector<std::string> out;
    for (auto it = status.notices.rbegin(); it != status.notices.rend() && out.size() < count; ++it)
        out.push_back(it->text);
    return out;
}

std::string stationLineText(const StationStatus& status, size_t width, int64_t nowNs) {
    for (Ports form : {Ports::Full, Ports::Short, Ports::Grouped, Ports::WiredOnly}) {
        std::string text = lineText(status, form, nowNs);
        if (displayWidth(text) <= width) return text;
    }
    return cutTo(lineText(status, Ports::WiredOnly, nowNs), width);
}

std::string stationStateText(const StationStatus& status, size_t width) { return fittedState(status, width); }

std::string stationPromptText(const StationStatus& status, size_t width) {
    const StationStatus::Prompt* prompt = topPrompt(status);
    return prompt ? cutTo(prompt->text, width) : std::string();
}

std::string stationNoticeText(const StationStatus& status, size_t width, int64_t nowNs) {
    return cutTo(noticePart(status, nowNs), width);
}

}  // namespace platform
