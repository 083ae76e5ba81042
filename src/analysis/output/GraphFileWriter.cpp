/*
 * Writes one graph block as text: names, numbers, titles, labels and data rows in a fixed order,
 * each on its own line ended by CR LF, with a closing ".." line. Lists become tab-separated
 * fields.
 */
#include "analysis/output/GraphFileWriter.h"

#include "base/NumberText.h"

namespace {

void AddLine(std::string& out, std::string_view line) {
    out += line;
    out += "\r\n";
}

std::string FieldLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        // Fields are cleaned before they are joined; cleaning the whole line would also blank the
        // separating tabs.
        line += GraphFieldText(fields[i]);
    }
    return line;
}

} // namespace

std::string GraphFieldText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    // The added blank keeps a text of just ".." from reading as the block's closing line.
    if (out == "..") out += ' ';
    return out;
}

std::string GraphBlockText(const GraphBlock& block) {
    std::string out;
    AddLine(out, GraphFieldText(block.Name));
    AddLine(out, PrintNumber(block.GraphType));
    AddLine(out, PrintNumber(block.Style));
    AddLine(out, PrintNumber(block.ValueKind));
    AddLine(out, GraphFieldText(block.Title));
    AddLine(out, GraphFieldText(block.BottomTitle));
    AddLine(out, GraphFieldText(block.LeftTitle));
    AddLine(out, PrintNumber(block.ChartNumber));
    AddLine(out, PrintNumber(block.RowCount));
    AddLine(out, PrintNumber(block.ValuesPerRow));
    AddLine(out, FieldLine(block.PointLabels));
    AddLine(out, FieldLine(block.SetLabels));
    for (const auto& row : block.DataRows)
        AddLine(out, FieldLine(row));
    AddLine(out, "..");
    return out;
}
