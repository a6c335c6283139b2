// Frames as terminal output: played into a small terminal model, the output must leave it
// showing exactly the frame, and a small change must cost little output.
#include <gtest/gtest.h>

#include <string>

#include "frontends/terminal/ansi_render.h"

using terminal::frameCols;
using terminal::frameRows;
using terminal::renderFrame;
using terminal::TermCell;
using terminal::TermFrame;

namespace {

// Just enough of a terminal for what the renderer sends: cursor positioning, colours (SGR
// 0, 30-37, 40-47, 90-97, 100-107) and UTF-8 text with the cursor moving right.
struct TinyTerminal {
    static constexpr int rows = 30, cols = 80;
    TermCell cells[rows][cols];
    int row = 0, col = 0;
    uint8_t fg = 7, bg = 0;

    void play(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == 0x1b) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
                ASSERT_LT(j, s.size());
                std::string params = s.substr(i + 2, j - i - 2);
                std::vector<int> ps;
                size_t start = 0;
                while (start <= params.size()) {
                    size_t semi = params.find(';', start);
                    if (semi == std::string::npos) semi = params.size();
                    ps.push_back(semi > start ? std::stoi(params.substr(start, semi - start)) : 0);
                    start = semi + 1;
                }
                if (s[j] == 'H') {
                    row = ps.at(0) - 1;
                    col = ps.at(1) - 1;
                } else if (s[j] == 'm') {
                    for (int p : ps) {
                        if (p == 0) fg = 7, bg = 0;
                        else if (p >= 30 && p <= 37) fg = static_cast<uint8_t>(p - 30);
                        else if (p >= 90 && p <= 97) fg = static_cast<uint8_t>(p - 90 + 8);
                        else if (p >= 40 && p <= 47) bg = static_cast<uint8_t>(p - 40);
                        else if (p >= 100 && p <= 107) bg = static_cast<uint8_t>(p - 100 + 8);
                        else ADD_FAILURE() << "unexpected SGR " << p;
                    }
                } else {
                    ADD_FAILURE() << "unexpected sequence final " << s[j];
                }
                i = j + 1;
                continue;
            }
            size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            char32_t cp = len == 1 ? c : c & (0x7f >> len);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
            i += len;
            ASSERT_LT(row, rows);
            ASSERT_LT(col, cols) << "written past the right margin";
            cells[row][col] = TermCell{cp, fg, bg};
            if (col < cols - 1) ++col;
        }
    }

    bool shows(const TermFrame& f, int top = 1) const {
        for (int r = 1; r <= frameRows; ++r)
            for (int c = 1; c <= frameCols; ++c)
                if (!(cells[r + top - 2][c - 1] == f.at(r, c))) return false;
        return true;
    }
};

TermFrame sample() {
    TermFrame f;
    const std::u32string text = U" L.U.RIC 20   NFIL  5  città €";
    for (size_t i = 0; i < text.size(); ++i) f.at(1, static_cast<int>(i) + 1) = TermCell{text[i], 15, 0};
    for (int c = 1; c <= frameCols; ++c) f.at(2, c) = TermCell{c % 3 ? U'▀' : U'█', 2, static_cast<uint8_t>(c % 5 ? 0 : 8)};
    f.at(12, 1) = TermCell{U'C', 2, 0};
    f.at(12, 2) = TermCell{U'Q', 4, 0};
    f.at(25, 80) = TermCell{U'#', 14, 1};
    return f;
}

}  // namespace

TEST(TerminalRender, AFullDrawShowsEveryCellWithItsColours) {
    const TermFrame f = sample();
    TinyTerminal t;
    // Something else on the screen first: the full draw must overwrite it all.
    for (auto& row : t.cells)
        for (auto& cell : row) cell = TermCell{U'x', 1, 1};
    t.play(renderFrame(nullptr, f));
    EXPECT_TRUE(t.shows(f));
}

TEST(TerminalRender, TheDifferenceTurnsTheOldFrameIntoTheNew) {
    const TermFrame before = sample();
    TermFrame after = before;
    after.at(1, 10) = TermCell{U'2', 15, 0};
    after.at(1, 11) = TermCell{U'1', 15, 0};
    after.at(2, 40) = TermCell{U' ', 7, 8};
    after.at(12, 3) = TermCell{U'è', 4, 0};
    after.at(25, 80) = TermCell{U' ', 7, 0};
    after.at(13, 80) = TermCell{U'a', 2, 0};
    after.at(14, 1) = TermCell{U'b', 2, 0};

    TinyTerminal t;
    t.play(renderFrame(nullptr, before));
    const std::string diff = renderFrame(&before, after);
    t.play(diff);
    EXPECT_TRUE(t.shows(after));
    // Seven cells changed: a few bytes each, nothing like a whole screen.
    EXPECT_LT(diff.size(), 200u) << diff.size();
    EXPECT_GT(renderFrame(nullptr, after).size(), 2000u);
}

TEST(TerminalRender, NoChangeNoOutputAndRowOffset) {
    const TermFrame f = sample();
    EXPECT_EQ(renderFrame(&f, f), "");
    // One cell changed: one cursor move, one colour, one character, one reset.
    TermFrame g = f;
    g.at(5, 7) = TermCell{U'K', 2, 0};
    EXPECT_EQ(renderFrame(&f, g), "\x1b[5;7H\x1b[0;32;40mK\x1b[0m");
    // The same frame drawn lower down (under a header line).
    TinyTerminal t;
    t.play(renderFrame(nullptr, f, 3));
    EXPECT_TRUE(t.shows(f, 3));
}
