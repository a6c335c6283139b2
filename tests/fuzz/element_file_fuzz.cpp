// libFuzzer target: whatever an element file holds, reading it stays inside its room, stops with
// a position that points at the bad text, and the filter and the writer keep their promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recording/element_file.h"
#include "recording/element_reader.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A small room as well as the real one, so that a full array is met often.
    for (const size_t room : {size_t{7}, size_t{10001}}) {
        std::vector<int16_t> values(room + 1, 0x5A5A);
        const didah::ElementReadResult read =
            didah::parseElements(text, std::span<int16_t>(values.data(), room));
        check(read.count <= room);
        check(values[room] == 0x5A5A);
        if (read.stop) {
            check(read.stop->position == read.count);
            check(read.stop->offset < size);
            check(!isSeparator(text[read.stop->offset]) || text[read.stop->offset] == ',');
            check(!didah::readStopMessage(*read.stop).empty());
        }
        values.resize(read.count);

        // What is read and written again reads back as the same values, zeros left out.
        std::vector<int16_t> nonZero;
        std::copy_if(values.begin(), values.end(), std::back_inserter(nonZero),
                     [](int16_t v) { return v != 0; });
        const std::string written = didah::elementsText(values);
        std::vector<int16_t> again(nonZero.size() + 1);
        const didah::ElementReadResult reread = didah::parseElements(written, again);
        check(!reread.stop && reread.count == nonZero.size());
        check(std::equal(nonZero.begin(), nonZero.end(), again.begin()));

        // The filter clips every examined value and removes disturbances two values at a time.
        const auto zeros = std::count(values.begin(), values.end(), int16_t{0});
        std::vector<int16_t> filtered = values;
        const didah::FilterCounts counts = didah::cleanElements(filtered);
        check(counts.shortenedSpaces >= 0 && counts.shortenedMarks >= 0 && counts.removedDisturbances >= 0);
        for (size_t j = 1; j < filtered.size(); ++j) check(filtered[j] >= -250 && filtered[j] <= 250);
        if (!filtered.empty()) check(filtered[0] == values[0] || filtered[0] == 0);
        check(std::count(filtered.begin(), filtered.end(), int16_t{0}) == zeros + 2 * counts.removedDisturbances);
    }
    return 0;
}
