/*
 * Edits and searches two kinds of option text without building a parsed form. MoveTotalCode splits
 * a code list at its commas and puts it together again, and GetCodeWeight walks the bracketed
 * groups after "WT=" until one belongs to the variable.
 */
#include "analysis/procedures/means/MeansCodeLists.h"

#include "base/NumberText.h"

void MoveTotalCode(bool front, std::string& list) {
    // The added comma ends the last entry too, so each piece has the form "code," and comparing it
    // with "0," cannot hit "10". With front set, "1,0,2" becomes "0,1,2".
    std::string rest = list + ",";
    std::string kept;
    bool hadEntries = false;
    std::size_t from = 0;
    while (from < rest.size()) {
        const std::size_t comma = rest.find(',', from);
        const std::string_view piece = std::string_view(rest).substr(from, comma + 1 - from);
        from = comma + 1;
        if (piece == "0,") {
            hadEntries = true;
            continue;
        }
        kept += piece;
    }
    // A list of total entries alone stays without one.
    if (kept.empty() && hadEntries) {
        list.clear();
        return;
    }
    // kept is not empty here: without a total entry at least one piece was copied. The last
    // character is the comma that closed the last piece.
    kept.pop_back();
    list = front ? "0," + kept : kept + ",0";
}

std::optional<double> GetCodeWeight(std::string_view options, int variable, std::string_view code) {
    // WT=N anywhere in the text switches the weights off, even when groups are present as well.
    if (options.find("WT=N") != std::string_view::npos) return std::nullopt;
    const std::size_t start = options.find("WT=");
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t at = start + 3;
    for (;;) {
        while (at < options.size() && options[at] == ' ')
            ++at;
        // Groups may follow each other with blanks between them; the first other character ends
        // the search.
        if (at >= options.size() || options[at] != '(') return std::nullopt;
        const std::size_t close = options.find(')', at);
        const std::size_t end = close == std::string_view::npos ? options.size() : close + 1;
        const std::string_view group = options.substr(at, end - at);
        at = end;
        const std::size_t v = group.find('V');
        if (v == std::string_view::npos) continue;
        const std::size_t numberEnd = group.find_first_of(", ", v + 1);
        if (numberEnd == std::string_view::npos) continue;
        const double number = Val(group.substr(v + 1, numberEnd - v - 1));
        if (number == 0 || number != variable) continue;
        // The code must stand after a blank or a comma: 12=4 is no entry of 2.
        std::size_t found = group.find(" " + std::string(code) + "=");
        if (found == std::string_view::npos) found = group.find("," + std::string(code) + "=");
        if (found == std::string_view::npos) return std::nullopt;
        const std::size_t equals = group.find('=', found);
        // For "WT=(V2 1=0.5, 3=2)", variable 2 and code "3", the text after the equals sign is
        // "2)" and the weight is 2.
        return Val(group.substr(equals + 1));
    }
}
