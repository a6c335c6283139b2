#include "station/skimmer/call_finder.h"

#include "morse/morse_groups.h"
#include "station/skimmer/call_signs.h"

namespace didah {

namespace {

bool isCq(std::string_view w) { return w == "CQ" || w == "TEST" || w == "QRZ" || w == "QRZ?"; }
bool clean(std::string_view w) { return w.find('*') == std::string_view::npos; }

// The words that close a CQ: the call again, or what a caller sends after his call.
bool closesCq(std::string_view w, std::string_view call) {
    return w == call || w == "K" || w == "TEST" || w == "KN" || w == "AR" || w == "+" || w == "PSE" || w == "UP";
}

// A word that stands beside a call in a QSO or a CQ: a hearing between two words that are none
// of these is a call picked out of a fade's debris, and does not count.
bool framesCall(std::string_view w, std::string_view call) {
    static constexpr std::string_view words[] = {"CQ", "QRZ", "QRZ?", "DE", "TEST", "K", "KN", "AR", "+", "TU",
                                                 "R", "UP", "PSE", "BK", "73", "NW", "QSL"};
    if (w == call) return true;
    for (std::string_view x : words)
        if (w == x) return true;
    // A report or a serial number, cut or not (5NN, 599, ENN 14, 001).
    if (w.empty() || w.size() > 4) return false;
    bool figure = false;
    for (char c : w) {
        if ((c < '0' || c > '9') && c != 'N' && c != 'T' && c != 'O' && c != 'A' && c != 'E') return false;
        figure = figure || (c >= '0' && c <= '9') || c == 'N';
    }
    return figure;
}

// A call's dots and dashes, its characters run together (nothing for a character no call has).
std::string elementsOf(std::string_view call) {
    std::string out;
    for (char c : call) {
        if (c == '/') out += "LPPLP";
        else out += internationalElements(c);
    }
    return out;
}

// One element lost, gained or changed between the two (or none).
bool oneEditApart(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    if (a.size() - b.size() > 1) return false;
    size_t i = 0;
    while (i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size()) return true;
    if (a.size() == b.size()) return a.substr(i + 1) == b.substr(i + 1);
    return a.substr(i + 1) == b.substr(i);
}

}  // namespace

bool lookAlike(std::string_view a, std::string_view b) {
    if (a == b) return false;
    // One character changed, or one more in the longer.
    if (oneEditApart(a, b)) return true;
    // Their dots and dashes one apart: a character parted in two by a gap heard long (F as E N),
    // two run together, or an element lost in the noise (X as N T).
    return oneEditApart(elementsOf(a), elementsOf(b));
}

bool CallFinder::outheard(const std::string& call, const Heard& h, double seconds) const {
    for (const auto& [other, o] : heard_) {
        if (seconds - o.last > memorySeconds || !lookAlike(call, other)) continue;
        if (o.total > h.total || seconds - o.spottedAt < respotSeconds) return true;
        // Readings near the noise that disagree: the call must be heard more than three times as
        // often as the other.
        if (nearNoise_ && 3 * o.total >= h.total) return true;
    }
    return false;
}

std::optional<CallFinder::Found> CallFinder::settle(std::string_view next, double seconds) {
    if (pending_.empty()) return std::nullopt;
    const std::string call = std::move(pending_);
    pending_.clear();
    // Announced once is enough only when the whole CQ came through clean, the call closed by
    // what follows it as much as opened by what came before.
    const bool announced = pendingAnnounced_ && closesCq(next, call);
    pendingAnnounced_ = false;
    // A weak signal's call is framed on both sides: a call cut short by a gap heard long
    // ("WA1T U" for WA1TV) has a fragment after it.
    const bool framed = nearNoise_ ? framedBefore_ && framesCall(next, call) : framedBefore_ || framesCall(next, call);
    if (next == "DE") return std::nullopt;
    Heard& h = heard_[call];
    if (h.total > 0 && seconds - h.last > memorySeconds) h.count = h.total = 0;
    // Two hearings beside the words of a QSO, or one and two more among debris.
    h.count += framed ? 2 : 1;
    ++h.total;
    h.last = seconds;
    // A signal near the noise, or in and out of a fade, breaks its characters into others
    // often enough that two hearings, or one clean CQ, can be the same misreading twice: it
    // needs a third.
    const int needed = weak_ ? 6 : 4;
    if (seconds - h.spottedAt < respotSeconds || (h.count < needed && (!announced || weak_))) return std::nullopt;
    if (outheard(call, h, seconds)) return std::nullopt;
    h.spottedAt = seconds;
    h.count = 0;
    return Found{call, seconds - lastCq_ <= cqSeconds};
}

std::optional<CallFinder::Found> CallFinder::word(std::string_view w, double seconds) {
    if (w.empty()) return std::nullopt;
    std::optional<Found> found = settle(w, seconds);
    if (isCq(w)) lastCq_ = seconds;
    if (clean(w) && isCallSign(w) && w != ownCall_) {
        pending_ = std::string(w);
        // A clean CQ announces it: CQ [CQ...] DE CALL, CQ [TEST] CALL, QRZ DE CALL.
        const size_t n = words_.size();
        const std::string_view before = n >= 1 ? std::string_view(words_[n - 1]) : std::string_view();
        const std::string_view twoBefore = n >= 2 ? std::string_view(words_[n - 2]) : std::string_view();
        pendingAnnounced_ = (before == "DE" && (isCq(twoBefore))) || (before == "TEST" && twoBefore == "CQ");
        framedBefore_ = framesCall(before, w);
    }
    words_.emplace_back(w);
    if (words_.size() > 8) words_.pop_front();
    // Calls long unheard are forgotten, so a station that works for hours costs no memory.
    if (found) {
        for (auto it = heard_.begin(); it != heard_.end();) {
            const bool stale = seconds - it->second.last > memorySeconds && seconds - it->second.spottedAt > respotSeconds;
            if (stale) it = heard_.erase(it);
            else ++it;
        }
    }
    return found;
}

std::optional<CallFinder::Found> CallFinder::pause(double seconds) {
    words_.clear();
    return settle({}, seconds);
}

}  // namespace didah
