#include "analysis/options/OptionText.h"

std::size_t ExtractOption(std::string_view opt, std::size_t codeStart) {
    const std::size_t n = opt.size();
    const std::size_t valueStart = codeStart + 3;
    if (valueStart >= n) {
        return n < valueStart ? n : valueStart;
    }
    if (opt[valueStart] == '"') {
        std::size_t close = opt.find('"', valueStart + 1);
        if (close != std::string_view::npos) {
            return close + 1;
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
            return close + 1;
        }
    }
    std::size_t blank = opt.find(' ', valueStart);
    return blank == std::string_view::npos ? n : blank;
}

std::size_t FindOptionCode(std::string_view opt, std::string_view code) {
    std::string key(code);
    key += '=';
    return opt.find(key);
}

std::string OptionValue(std::string_view opt, std::string_view code, bool* found) {
    std::size_t at = FindOptionCode(opt, code);
    if (found != nullptr) {
        *found = at != std::string_view::npos;
    }
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t end = ExtractOption(opt, at);
    std::size_t valueStart = at + code.size() + 1;
    return valueStart < end ? std::string(opt.substr(valueStart, end - valueStart)) : std::string();
}

std::vector<OptionItem> SplitOptionItems(std::string_view opt) {
    std::vector<OptionItem> items;
    const std::size_t n = opt.size();
    std::size_t i = 0;
    while (i < n) {
        if (opt[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 2 < n && opt[i] != '=' && opt[i + 1] != ' ' && opt[i + 1] != '=' && opt[i + 2] == '=') {
            OptionItem item;
            item.Code = std::string(opt.substr(i, 2));
            item.Start = i;
            item.End = ExtractOption(opt, i);
            items.push_back(item);
            i = item.End;
            continue;
        }
        std::size_t blank = opt.find(' ', i);
        i = blank == std::string_view::npos ? n : blank;
    }
    return items;
}
