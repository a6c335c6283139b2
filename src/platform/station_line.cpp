#include "platform/station_line.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

std::string join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces) {
        if (p.empty()) continue;
        if (!out.empty()) out += " | ";
        out += p;
    }
    return out;
}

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

// The ports wired to something, each with its device, and the others together.
void portPieces(const StationStatus& s, bool shortPaths, bool withUnconnected, std::vector<std::string>& out) {
    std::string unconnected;
    for (const StationStatus::Binding& b : s.bindings) {
        if (b.device == notConnected) {
            unconnected += (unconnected.empty() ? "" : ", ") + b.port;
        } else {
            out.push_back(b.port + " " + (shortPaths ? withoutDev(b.device) : b.device));
        }
    }
    if (withUnconnected && !unconnected.empty()) out.push_back(unconnected + " " + notConnected);
}

std::string lineText(const StationStatus& s, bool shortPaths, bool withUnconnected, bool withNotice) {
    std::vector<std::string> pieces;
    // Until the program has drawn its status line there is no receiving or speed to tell.
    if (s.tickNs > 0) {
        pieces.push_back(s.transmitting ? "Transmitting" : "Receiving");
        pieces.push_back(speedPiece("RX", s.rxUnit, s.tickNs));
        pieces.push_back(speedPiece("TX", s.txUnit, s.tickNs));
    }
    portPieces(s, shortPaths, withUnconnected, pieces);
    if (s.hasAudio) {
        char audio[96];
        if (s.toneHz > 0)
            std::snprintf(audio, sizeof audio, "audio in %.0f Hz, SNR %.0f dB", s.toneHz, s.snrDb);
        else
            std::snprintf(audio, sizeof audio, "audio in: no tone");
        pieces.push_back(audio);
    }
    if (withNotice) pieces.push_back(s.lastNotice);
    return join(pieces);
}

// At most `width` characters, the last one "…" when the text is cut.
std::string cutTo(const std::string& text, size_t width) {
    if (displayWidth(text) <= width) return text;
    if (width == 0) return {};
    std::string cut;
    size_t chars = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > width - 1) break;
        cut += c;
    }
    return cut + "…";
}

std::string fitted(const StationStatus& status, size_t width, bool withNotice) {
    for (int step = 0; step < 3; ++step) {
        std::string text = lineText(status, step >= 1, step < 2, withNotice);
        if (displayWidth(text) <= width) return text;
    }
    return cutTo(lineText(status, true, false, withNotice), width);
}

}  // namespace

size_t displayWidth(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string wpmText(int unit, int64_t tickNs) {
    if (unit <= 0 || tickNs <= 0) return {};
    const double wpm = 1.2e9 / (static_cast<double>(unit) * static_cast<double>(tickNs));
    char text[32];
    if (std::lround(wpm * 10) >= 100) std::snprintf(text, sizeof text, "%.0f WPM", wpm);
    else std::snprintf(text, sizeof text, "%.1f WPM", wpm);
    return text;
}

std::string stationLineText(const StationStatus& status, size_t width) { return fitted(status, width, true); }

std::string stationStateText(const StationStatus& status, size_t width) { return fitted(status, width, false); }

std::string stationNoticeText(const StationStatus& status, size_t width) { return cutTo(status.lastNotice, width); }

}  // namespace platform
