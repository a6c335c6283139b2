/*
 * Lays out signals and spots as a block of equally wide text rows. A wide terminal gets two
 * columns, a narrower one gets the signals stacked over the spots, and short lists are filled up
 * with blanks so that old text is covered.
 */
#include "frontends/terminal/skimmer_panel.h"

#include <algorithm>

namespace terminal {

namespace {

std::string fit(std::string text, size_t width) {
    // The cut comes first because the padding count is unsigned and would wrap for a longer text.
    if (text.size() > width) text.resize(width);
    text.append(width - text.size(), ' ');
    return text;
}

// The last `count` of `lines` (the newest spots are the ones worth the room).
std::vector<std::string> last(const std::vector<std::string>& lines, size_t count) {
    const size_t from = lines.size() > count ? lines.size() - count : 0;
    return std::vector<std::string>(lines.begin() + long(from), lines.end());
}

}  // namespace

std::vector<std::string> skimmerPanelRows(const platform::SkimmerView& view, int width, int rows) {
    std::vector<std::string> out;
    if (rows < 2 || width < 20) return out;
    const auto w = size_t(width);
    const std::string signalsTitle = " Signals heard: " + std::to_string(view.signals.size());
    const std::string spotsTitle = " Spots";
    // A cluster line is 68 wide: side by side when both fit.
    if (w >= 68 + 50) {
        // 69 is a cluster line plus its leading blank, which leaves the signals at least 49.
        const size_t right = 69, left = w - right;
        out.push_back(fit(signalsTitle, left) + fit(spotsTitle, right));
        const size_t body = size_t(rows - 1);
        const std::vector<std::string> spots = last(view.spots, body);
        for (size_t i = 0; i < body; ++i) {
            const std::string s = i < view.signals.size() ? " " + view.signals[i] : "";
            const std::string p = i < spots.size() ? " " + spots[i] : "";
            out.push_back(fit(s, left) + fit(p, right));
        }
        return out;
    }
    // With 12 rows, 4 go to spots and 7 to the signals with their title.
    const size_t spotRows = std::max<size_t>(1, size_t(rows) / 3);
    const size_t signalRows = size_t(rows) - spotRows - 1;
    out.push_back(fit(signalsTitle, w));
    // signalRows is 0 when rows is 2, so subtracting 1 from it would wrap.
    for (size_t i = 0; i + 1 < signalRows; ++i) out.push_back(fit(i < view.signals.size() ? " " + view.signals[i] : "", w));
    out.push_back(fit(spotsTitle, w));
    const std::vector<std::string> spots = last(view.spots, spotRows);
    for (size_t i = 0; i < spotRows; ++i) out.push_back(fit(i < spots.size() ? " " + spots[i] : "", w));
    // With 2 rows the titles and one spot make three lines; the last is cut.
    out.resize(size_t(rows), std::string(w, ' '));
    return out;
}

}  // namespace terminal
