#pragma once
// The mutation the fuzz tests share: a seed text changed by 1 to `maxEdits`
// random edits, each an erase of up to `maxErase` bytes, an insert of one of
// the test's pieces, one byte made random, or a copy of up to `maxCopy` bytes
// of the text inserted elsewhere in it.
#include <cstddef>
#include <iterator>
#include <string>

template <class Random, class Pieces>
std::string MutatedText(std::string input, Random& random, const Pieces& pieces, size_t maxEdits,
                        size_t maxErase, size_t maxCopy) {
    const size_t edits = 1 + random() % maxEdits;
    for (size_t e = 0; e < edits && !input.empty(); ++e) {
        const size_t at = random() % input.size();
        switch (random() % 4) {
        case 0:
            input.erase(at, 1 + random() % maxErase);
            break;
        case 1:
            input.insert(at, pieces[random() % std::size(pieces)]);
            break;
        case 2:
            input[at] = static_cast<char>(random() % 256);
            break;
        default: {
            const size_t from = random() % input.size();
            input.insert(at, input.substr(from, 1 + random() % maxCopy));
        }
        }
    }
    return input;
}
