#include "analysis/options/OptionText.h"

#include <algorithm>

#include "base/NumberText.h"

namespace {

// A "!" right after a closing quote or parenthesis marks the value permanent
// and belongs to it.
std::size_t WithPermanentMark(std::string_view opt, std::size_t end) {
    return end < opt.size() && opt[end] == '!' ? end + 1 : end;
}

} // namespace

std::size_t ExtractOption(std::string_view opt, std::size_t codeStart) {
    const std::size_t n = opt.size();
    const std::size_t valueStart = codeStart + 3;
    if (valueStart >= n) {
        return n < valueStart ? n : valueStart;
    }
    if (opt[valueStart] == '"') {
        std::size_t close = opt.find('"', valueStart + 1);
        if (close != std::string_view::npos) {
            return WithPermanentMark(opt, close + 1);
        }
    } else if (opt[valueStart] == '(') {
        std::size_t close = opt.find(')', valueStart + 1);
        if (close != std::string_view::npos) {
            // Groups written one after another form one value. A blank between
            // them is how the hints show a list of groups, and the procedures
            // read such a list whole, so the blank does not end the value.
            for (;;) {
                std::size_t next = close + 1;
                while (next < n && opt[next] == ' ') {
                    ++next;
                }
                if (next >= n || opt[next] != '(') {
                    break;
                }
                std::size_t nextClose = opt.find(')', next + 1);
                if (nextClose == std::string_view::npos) {
                    break;
                }
                close = nextClose;
            }
            return WithPermanentMark(opt, close + 1);
        }
    }
    std::size_t blank = opt.find(' ', valueStart);
    return blank == std::string_view::npos ? n : blank;
}

namespace {

// Hands each item's code, start and end to `visit` in order, and stops at
// the first item `visit` returns true for: the one cutting of the text that
// SplitOptionItems and FindOptionCode share. Returns that item's start, or
// npos.
template <typename Visit> std::size_t VisitOptionItems(std::string_view opt, Visit&& visit) {
    const std::size_t n = opt.size();
    std::size_t i = 0;
    while (i < n) {
        if (opt[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 2 < n && opt[i] != '=' && opt[i + 1] != ' ' && opt[i + 1] != '=' && opt[i + 2] == '=') {
            const std::size_t end = ExtractOption(opt, i);
            if (visit(opt.substr(i, 2), i, end)) return i;
            i = end;
            continue;
        }
        std::size_t blank = opt.find(' ', i);
        i = blank == std::string_view::npos ? n : blank;
    }
    return std::string_view::npos;
}

} // namespace

std::vector<OptionItem> SplitOptionItems(std::string_view opt) {
    std::vector<OptionItem> items;
    VisitOptionItems(opt, [&](std::string_view code, std::size_t start, std::size_t end) {
        OptionItem item;
        item.Code = std::string(code);
        item.Start = start;
        item.End = end;
        items.push_back(item);
        return false;
    });
    return items;
}

// Called for every option a procedure reads: it walks the items without
// building the list.
std::size_t FindOptionCode(std::string_view opt, std::string_view code) {
    return VisitOptionItems(
        opt, [code](std::string_view itemCode, std::size_t, std::size_t) { return itemCode == code; });
}

std::size_t FindDialogCode(std::string_view opt, std::string_view code) {
    if (code.size() != 2) return std::string_view::npos;
    for (std::size_t at = opt.find(code); at != std::string_view::npos; at = opt.find(code, at + 1))
        if (at + 2 < opt.size() && opt[at + 2] == '=') return at;
    return std::string_view::npos;
}

std::size_t DialogValueEnd(std::string_view opt, std::size_t at) {
    std::size_t end = ExtractOption(opt, at);
    VisitOptionItems(opt, [&](std::string_view, std::size_t start, std::size_t itemEnd) {
        if (start >= at) return true;
        if (at < start + 3 || at >= itemEnd) return false;
        // `at` lies in this item's value: in a quoted or parenthesised one
        // the code's value ends before the next closing character.
        const char first = opt[start + 3];
        const char closing = first == '"' ? '"' : first == '(' ? ')' : '\0';
        if (closing != '\0') {
            const std::size_t close = opt.find(closing, at + 3);
            if (close != std::string_view::npos && close < itemEnd) end = std::min(end, close);
        }
        return true;
    });
    return end;
}

std::optional<std::string_view> FindKeyValue(std::string_view text, std::string_view key) {
    // The first place of the key with "=" after it; a value needs a
    // character after "=" (no later place is nearer the start).
    const std::size_t at = FindDialogCode(text, key);
    if (at == std::string_view::npos || at + 3 >= text.size()) return std::nullopt;
    return text.substr(at + 3);
}

std::optional<std::string> FindOptionValue(std::string_view opt, std::string_view code) {
    std::size_t at = FindOptionCode(opt, code);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t end = ExtractOption(opt, at);
    std::size_t valueStart = at + 3;
    return valueStart < end ? std::string(opt.substr(valueStart, end - valueStart)) : std::string();
}

std::string OptionValue(std::string_view opt, std::string_view code, bool* found) {
    std::optional<std::string> value = FindOptionValue(opt, code);
    if (found != nullptr) {
        *found = value.has_value();
    }
    return value.value_or(std::string());
}

double GetListValue(int position, std::string_view list) {
    for (int i = 0; i < position; ++i) {
        std::size_t comma = list.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return Val(list);
}
