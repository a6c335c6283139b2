// The disturbance filter of mode 8: clipping long elements and removing isolated marks.
#include <gtest/gtest.h>

#include <vector>

#include "recording/element_reader.h"

using namespace didah;

namespace {

struct FilterCase {
    const char* what;
    std::vector<int16_t> before;
    // Same length as before: a removed mark and the space in front of it become 0 in place, so
    // later positions do not shift.
    std::vector<int16_t> after;
    // Expected counts. A clipped space still counts when a removal then zeroes it, and removed
    // counts marks only, not the spaces zeroed with them.
    int16_t spaces, marks, removed;
};

}  // namespace

TEST(DisturbanceFilter, Cases) {
    // In the chain of 5, 7 and 9, each removal zeroes the mark and the space before it. The space
    // after it, clipped from -300 to -250, still isolates the next mark, so three marks go, four
    // spaces are counted and only the last -250 stays.
    const FilterCase cases[] = {
        {"the example: position 0 is not examined but goes with the removed mark",
         {-300, 5, -400, 60, -20}, {0, 0, -250, 60, -20}, 1, 0, 1},
        {"a long mark is clipped and counted once", {-20, 300, -20}, {-20, 250, -20}, 0, 1, 0},
        {"exactly 250 is neither clipped nor counted", {-20, -250, 250, -20}, {-20, -250, 250, -20}, 0, 0, 0},
        {"a space of exactly -250 on both sides still isolates a mark",
         {20, -250, 30, -250, 20}, {20, 0, 0, -250, 20}, 0, 0, 1},
        {"-249 on one side does not", {20, -249, 30, -250, 20}, {20, -249, 30, -250, 20}, 0, 0, 0},
        {"a mark at the last position is never removed", {20, -400, 30}, {20, -250, 30}, 1, 0, 0},
        {"the following space is tested before it is clipped", {20, -300, 30, -900, 20},
         {20, 0, 0, -250, 20}, 2, 0, 1},
        {"several isolated marks go one after the other, the last space stays",
         {20, -300, 5, -300, 7, -300, 9, -300, 20}, {20, 0, 0, 0, 0, 0, 0, -250, 20}, 4, 0, 3},
        {"a clipped mark can itself be the disturbance", {20, -300, 400, -300, 20},
         {20, 0, 0, -250, 20}, 2, 1, 1},
        {"a mark at position 0 is never examined", {40, -300, 20}, {40, -250, 20}, 1, 0, 0},
        {"a single value is left alone", {-500}, {-500}, 0, 0, 0},
    };
    for (const FilterCase& c : cases) {
        // cleanElements changes the values in place, so each case works on a copy.
        std::vector<int16_t> values = c.before;
        const FilterCounts counts = cleanElements(values);
        EXPECT_EQ(values, c.after) << c.what;
        EXPECT_EQ(counts.shortenedSpaces, c.spaces) << c.what;
        EXPECT_EQ(counts.shortenedMarks, c.marks) << c.what;
        EXPECT_EQ(counts.removedDisturbances, c.removed) << c.what;
    }
}

TEST(DisturbanceFilter, AnEmptyFileExaminesNothing) {
    std::vector<int16_t> none;
    const FilterCounts counts = cleanElements(none);
    EXPECT_EQ(counts.shortenedSpaces + counts.shortenedMarks + counts.removedDisturbances, 0);
}

TEST(DisturbanceFilter, TheEndPositionCountsAsZeroWhateverTheArrayHoldsThere) {
    // Only the values read are handed over; what lies beyond them in memory plays no part.
    std::vector<int16_t> storage = {20, -300, 30, -300};
    // The span ends at the 30. If the -300 behind it were read, the mark would lie between two
    // long spaces and be zeroed, giving a removed count of 1.
    const FilterCounts counts = cleanElements(std::span<int16_t>(storage.data(), 3));
    EXPECT_EQ(counts.removedDisturbances, 0);
    EXPECT_EQ(storage[2], 30);
}
