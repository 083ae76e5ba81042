#include "analysis/procedures/banners/MapWorkFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/procedures/banners/BannerTests.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

MapWorkFile MapWorkFileOf(const BannerTable& t, const std::vector<std::string>& rowLabels,
                          const std::vector<std::string>& columnLabels, int rows, int columns,
                          int pagePosition) {
    MapWorkFile map;
    map.PagePosition = pagePosition;
    std::vector<int> a, b, c, d;
    int firstItem = -1;
    for (int r = 0; r < rows; ++r) {
        if (t.RowKind(r) != ItemKind::Variable) continue;
        const std::string& label = rowLabels[static_cast<std::size_t>(r)];
        if (IsHidden(label)) continue;
        if (firstItem < 0) firstItem = t.RowItem(r);
        (t.RowItem(r) == firstItem ? a : b).push_back(r);
        (t.RowItem(r) == firstItem ? map.RowsA : map.RowsB).push_back(label);
    }
    firstItem = -1;
    for (int k = 0; k < columns; ++k) {
        if (t.ColumnKind(k) != ItemKind::Variable) continue;
        const std::string& label = columnLabels[static_cast<std::size_t>(k)];
        if (IsHidden(label)) continue;
        if (firstItem < 0) firstItem = t.ColumnItem(k);
        (t.ColumnItem(k) == firstItem ? c : d).push_back(k);
        (t.ColumnItem(k) == firstItem ? map.ColumnsC : map.ColumnsD).push_back(label);
    }
    auto block = [&t](const std::vector<int>& rs, const std::vector<int>& cs) {
        std::vector<std::vector<double>> out;
        for (int r : rs) {
            std::vector<double> line;
            for (int k : cs)
                line.push_back(t.Count(r, k));
            out.push_back(std::move(line));
        }
        return out;
    };
    map.AC = block(a, c);
    map.BC = block(b, c);
    map.AD = block(a, d);
    return map;
}

std::string MapWorkFileText(const MapWorkFile& map) {
    std::string text = PrintNumber(map.PagePosition) + "\r\n";
    for (const auto* set : {&map.RowsA, &map.RowsB, &map.ColumnsC, &map.ColumnsD}) {
        text += PrintNumber(static_cast<double>(set->size())) + "\r\n";
        for (const std::string& label : *set)
            text += label + "\r\n";
    }
    for (const auto* values : {&map.AC, &map.BC, &map.AD})
        for (const auto& line : *values)
            for (double value : line)
                text += PrintNumber(value) + "\r\n";
    return text;
}

FileResult WriteMapWorkFile(const std::string& path, const MapWorkFile& map) {
    return ReplaceFile(path, MapWorkFileText(map), Durability::RenameOnly);
}

bool ParseMapWorkFile(std::string_view text, MapWorkFile& map, std::string& error) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(from, end - from));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    std::size_t at = 0;
    auto number = [&](double& value) {
        if (at >= lines.size()) return false;
        const std::string_view item = TrimBlanks(lines[at++]);
        if (item.empty()) return false;
        char* end = nullptr;
        const std::string copy(item);
        value = std::strtod(copy.c_str(), &end);
        return end != nullptr && *end == '\0';
    };
    map = MapWorkFile{};
    double value = 0;
    if (!number(value)) {
        error = "The Map work file has no page position.";
        return false;
    }
    map.PagePosition = static_cast<int>(value);
    for (auto* set : {&map.RowsA, &map.RowsB, &map.ColumnsC, &map.ColumnsD}) {
        if (!number(value) || value < 0 || value != static_cast<double>(static_cast<long>(value)) ||
            value > static_cast<double>(lines.size())) {
            error = "The Map work file has a bad count of labels.";
            return false;
        }
        for (long k = 0; k < static_cast<long>(value); ++k) {
            if (at >= lines.size()) {
                error = "The Map work file ends inside its labels.";
                return false;
            }
            set->push_back(lines[at++]);
        }
    }
    auto block = [&](std::vector<std::vector<double>>& into, std::size_t rows, std::size_t columns) {
        into.assign(rows, std::vector<double>(columns));
        for (auto& line : into)
            for (double& cell : line) {
                if (!number(value)) return false;
                cell = value;
            }
        return true;
    };
    if (!block(map.AC, map.RowsA.size(), map.ColumnsC.size()) ||
        !block(map.BC, map.RowsB.size(), map.ColumnsC.size()) ||
        !block(map.AD, map.RowsA.size(), map.ColumnsD.size())) {
        error = "The Map work file ends inside its counts.";
        return false;
    }
    return true;
}

std::string MapWorkFilePath(const std::string& resultsPath) {
    std::string path = resultsPath;
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".rtf") == 0) path.resize(path.size() - 4);
    return path + "-Map";
}

FileResult RemoveMapWorkFile(const std::string& path) {
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return {};
    return FileFailure("Cannot remove " + path + ": " + std::strerror(errno));
}

bool ReadMapWorkFile(const std::string& path, MapWorkFile& map, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text, &error)) return false;
    return ParseMapWorkFile(text, map, error);
}
